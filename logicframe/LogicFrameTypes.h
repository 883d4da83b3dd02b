#pragma once
// Registers the AR logic framework's component and record classes by name.
namespace Com::Ostrel::WebARLogicFrame {
void registerLogicFrameTypes();
}
