// Profile classification by header class and colour space.
#include "profile/tag_loaders.h"

#include "profile/profile_io.h"

namespace orx {
namespace {

// Turns a profile header into one of the library's kinds. Scanner, monitor and printer classes are
// looked up by class and colour space together. The link and colour space classes give their kind
// by class alone, and an abstract profile must also name a connection space. The caller's kind is
// written only on success.
constexpr uint32_t kScanner = icc::kClassScanner;
constexpr uint32_t kMonitor = icc::kClassMonitor;
constexpr uint32_t kPrinter = icc::kClassPrinter;

// One accepted pair and the kind it gives. Both fields must match, and no pair appears twice in
// the table, so the order of rows does not affect the result. For example, "3CLR" gives the RGB
// kind for a scanner but the colour kind for a printer.
struct DeviceKind {
  uint32_t deviceClass;
  uint32_t colorSpace;
  uint32_t kind;
};

// The colour spaces each device class accepts.
constexpr DeviceKind kDeviceKinds[] = {
    {kScanner, Sig("GRAY"), kKindScannerGray}, {kScanner, Sig("RGB "), kKindScannerRgb},
    {kScanner, Sig("3CLR"), kKindScannerRgb},  {kScanner, Sig("CMYK"), kKindScannerCmyk},
    {kScanner, Sig("4CLR"), kKindOtherDevice}, {kScanner, Sig("5CLR"), kKindOtherDevice},
    {kScanner, Sig("6CLR"), kKindOtherDevice}, {kScanner, Sig("7CLR"), kKindOtherDevice},
    {kScanner, Sig("8CLR"), kKindOtherDevice}, {kScanner, Sig("9CLR"), kKindOtherDevice},
    {kScanner, Sig("ACLR"), kKindOtherDevice},

    {kMonitor, Sig("GRAY"), kKindMonitorGray}, {kMonitor, Sig("RGB "), kKindMonitorRgb},
    {kMonitor, Sig("3CLR"), kKindMonitorRgb},  {kMonitor, Sig("4CLR"), kKindOtherDevice},

    {kPrinter, Sig("GRAY"), kKindPrinterGray},  {kPrinter, Sig("RGB "), kKindPrinterColor},
    {kPrinter, Sig("CMY "), kKindPrinterColor}, {kPrinter, Sig("CMYK"), kKindPrinterColor},
    {kPrinter, Sig("3CLR"), kKindPrinterColor}, {kPrinter, Sig("4CLR"), kKindPrinterColor},
    {kPrinter, Sig("5CLR"), kKindPrinterColor}, {kPrinter, Sig("6CLR"), kKindPrinterColor},
    {kPrinter, Sig("7CLR"), kKindPrinterColor}, {kPrinter, Sig("8CLR"), kKindPrinterColor},
    {kPrinter, Sig("9CLR"), kKindPrinterColor}, {kPrinter, Sig("ACLR"), kKindPrinterColor},
};

OrxStatus ClassifyDevice(uint32_t deviceClass, uint32_t colorSpace, uint32_t* kind) {
  // A pair without a row, such as a monitor with "5CLR", leaves the loop with *kind untouched.
  for (const DeviceKind& row : kDeviceKinds) {
    if (row.deviceClass == deviceClass && row.colorSpace == colorSpace) {
      *kind = row.kind;
      return ORX_OK;
    }
  }
  // An n-colour space the class lacks is one this library does not take; anything else is
  // no colour space at all.
  return (colorSpace & icc::kColorantFamilyBits) == icc::kColorantFamilyBits ? ORX_ERR_NOT_SUPPORTED
                                                                             : ORX_ERR_BAD_PROFILE;
}

bool IsConnectionSpace(uint32_t space) {
  return space == icc::kSpaceLab || space == icc::kSpaceXyz;
}

}  // namespace

OrxStatus ClassifyProfile(const ProfileHeader* header, uint32_t* kind) {
  if (header == nullptr || kind == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const uint32_t deviceClass = header->deviceClass;
  if (deviceClass == kScanner || deviceClass == kMonitor || deviceClass == kPrinter) {
    return ClassifyDevice(deviceClass, header->colorSpace, kind);
  }
  if (deviceClass == icc::kClassColorSpace) {
    *kind = kKindColorSpace;
  } else if (deviceClass == icc::kClassLink) {
    *kind = kKindLink;
  } else if (deviceClass == icc::kClassAbstract) {
    // One connection space on either side is enough: Lab in colorSpace passes whatever
    // connectionSpace holds. Only a header with neither is refused.
    if (!IsConnectionSpace(header->colorSpace) && !IsConnectionSpace(header->connectionSpace)) {
      return ORX_ERR_BAD_PROFILE;
    }
    *kind = kKindAbstract;
  } else if (deviceClass == icc::kClassNamedColor) {
    // Named colour is a known class that gets its own answer, so callers can tell it from an
    // unknown class below.
    return ORX_ERR_NOT_SUPPORTED;
  } else {
    return ORX_ERR_DEVICE_CLASS;
  }
  return ORX_OK;
}

}  // namespace orx
