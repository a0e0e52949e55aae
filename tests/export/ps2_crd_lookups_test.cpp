// The byte lookups of a rendering dictionary whose device curves are sampled tables, against
// the exact inverse of the profile's curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "export/ps2_test_util.h"
#include "support/cielab.h"
#include "support/icc_builder.h"
#include "support/profile_files.h"
#include "support/test_alloc.h"

using namespace orx;
using namespace orx::test;

namespace {

constexpr int kEntries = 256;

std::vector<uint16_t> Curve(double (*f)(double)) {
  std::vector<uint16_t> out;
  for (int i = 0; i < kEntries; ++i) {
    out.push_back(static_cast<uint16_t>(std::lround(f(i / 255.0) * 65535)));
  }
  return out;
}
// Device value to linear light by L*: a linear toe and a cube, the steepest inverse at black.
double LStar(double x) { return orx::test::cielab::Luminance(100 * x); }
// A log-encoded device: a flat foot, so that the inverse is steep at both ends.
double Log(double x) { return (std::pow(10.0, 2.5 * (x - 1)) - std::pow(10.0, -2.5)) / 0.9968377; }

// The curve as the profile holds it, linear between entries, and its inverse by bisection.
double Forward(const std::vector<uint16_t>& c, double x) {
  const double at = x * (kEntries - 1);
  const int i = std::min(static_cast<int>(at), kEntries - 2);
  return (c[i] + (c[i + 1] - c[i]) * (at - i)) / 65535.0;
}
double Inverse(const std::vector<uint16_t>& c, double y) {
  double lo = 0.0, hi = 1.0;
  for (int n = 0; n < 60; ++n) {
    const double mid = (lo + hi) / 2;
    (Forward(c, mid) < y ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// The byte strings of the /EncodeABC procedures.
std::vector<std::vector<uint8_t>> EncodeLookups(const std::string& text) {
  std::vector<std::vector<uint8_t>> out;
  size_t at = text.find("/EncodeABC [ ");
  while (at != std::string::npos && (at = text.find("< \r", at)) != std::string::npos) {
    std::vector<uint8_t> bytes;
    for (at += 3; at < text.size() && text[at] != '>'; ++at) {
      if (text[at] == '\r') continue;
      bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
      ++at;
    }
    out.push_back(bytes);
  }
  return out;
}

TEST(PsRenderingLookups, HoldTheRoundedInverseOfSteepCurves) {
  const struct {
    const char* name;
    double (*curve)(double);
  } kCases[] = {{"L*", LStar}, {"log", Log}};
  for (const auto& c : kCases) {
    const std::vector<uint16_t> curve = Curve(c.curve);
    TestContext ctx;
    OpenedProfile profile(ctx, MatrixTrcMonitor(CurveBody(curve)).Build(), ORX_MODE_READ_ONLY);
    const PsAnswer crd = GetRendering(ctx, profile, 1, nullptr);
    ASSERT_EQ(crd.status, ORX_OK) << c.name;
    ASSERT_EQ(crd.text.find("/RenderTable "), std::string::npos) << c.name;
    const auto lookups = EncodeLookups(crd.text);
    ASSERT_EQ(lookups.size(), 3u) << c.name;
    // Entry i stands at linear light i / 255: each is the exact inverse there, rounded. (The
    // interpreter interpolates linearly between them, so a steep foot costs the chord on top.)
    double worst = 0.0;
    for (const auto& table : lookups) {
      ASSERT_EQ(table.size(), size_t{kEntries}) << c.name;
      for (int i = 0; i < kEntries; ++i) {
        worst = std::max(worst, std::fabs(table[i] - Inverse(curve, i / 255.0) * 255));
      }
    }
    EXPECT_LE(worst, 0.5 + 1e-6) << c.name;
  }
}

}  // namespace
