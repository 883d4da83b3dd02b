#include "app/ar/OstrelVistraTrackerFactory.h"

namespace Com::Ostrel::App {

void OstrelVistraTrackerFactory::InitFactory() { installed = true; }

}  // namespace Com::Ostrel::App
