#pragma once
// Registers every component class the app's scenes and templates can name.
namespace Com::Ostrel::App {
void registerAppTypes();
}
