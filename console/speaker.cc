// Tones on the speaker. A tone is given in semitone steps above 522 Hz: the frequency is
// multiplied by the equal-tempered semitone factor once per step, each product kept in the
// 40 significant bits of the PC's 6-byte real, and rounded to whole hertz at the end.
#include <cmath>

#include "console/console_state.h"

namespace {

constexpr double kBaseFrequency = 522.0;
constexpr double kSemitone = 1.0594630940;
constexpr int kRealMantissaBits = 40;

// Rounds x to the precision of a 6-byte real (40 significant bits).
double ToReal48(double x) {
  if (x == 0.0) return 0.0;
  int exponent = 0;
  const double mantissa = std::frexp(x, &exponent);  // 0.5 <= |mantissa| < 1
  return std::ldexp(std::nearbyint(std::ldexp(mantissa, kRealMantissaBits)), exponent - kRealMantissaBits);
}

void Sound(int steps, int ms, bool alert) {
  if (platform::HasTerminal()) platform::Term().Tone(ToneFrequency(steps), ms, alert);
}

}  // namespace

int ToneFrequency(int steps) {
  const double factor = ToReal48(kSemitone);
  double hz = ToReal48(kBaseFrequency);
  for (int i = 0; i < steps; ++i) hz = ToReal48(hz * factor);
  return static_cast<int>(std::lround(hz));
}

void Tone(int steps, int ms) { Sound(steps, ms, false); }

// 782 Hz and 586 Hz twice, 50 ms each; the host rings its bell once, for the first tone.
void ErrorBeep() {
  Sound(7, 50, true);
  Sound(2, 50, false);
  Sound(7, 50, false);
  Sound(2, 50, false);
}
