#pragma once
// Which line of colouring pages a scan frame belongs to: it says which capture component the
// frame calls once its page has been in view.
namespace Com::Ostrel::App {

enum class TuTuLeType { Ocean = 0, AirPlane = 1, Dinosaur = 2 };

}  // namespace Com::Ostrel::App
