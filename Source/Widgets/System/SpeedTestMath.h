#pragma once

#include <string>
#include <vector>

namespace harbex::SpeedTestMath {

// The text of a ping or jitter value in milliseconds, without the unit:
// "—" for negative, non-finite or absurd (1e9 and up) values.
std::string milliseconds(double value);
// The middle sample, or the mean of the two middle ones; 0 for none.
double median(std::vector<double> samples);
// The mean absolute difference of consecutive samples within each round;
// no difference is taken across two rounds. 0 when there is none.
double jitter(const std::vector<std::vector<double>>& rounds);

} // namespace harbex::SpeedTestMath
