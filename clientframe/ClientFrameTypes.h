#pragma once
// Registers the client framework's component and record classes by name.
namespace Com::Ostrel::OstrelClientFrame {
void registerClientFrameTypes();
}
