// Profile classification by header class and colour space.
#include "profile/tag_loaders.h"

namespace orx {
namespace {

constexpr uint32_t kScanner = Sig("scnr");
constexpr uint32_t kMonitor = Sig("mntr");
constexpr uint32_t kPrinter = Sig("prtr");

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

// The three low characters hold every bit of "CLR": an n-colour space the class lacks.
constexpr uint32_t kClrBits = 0x00434C52;

OrxStatus ClassifyDevice(uint32_t deviceClass, uint32_t colorSpace, uint32_t* kind) {
  for (const DeviceKind& row : kDeviceKinds) {
    if (row.deviceClass == deviceClass && row.colorSpace == colorSpace) {
      *kind = row.kind;
      return ORX_OK;
    }
  }
  return (colorSpace & kClrBits) == kClrBits ? ORX_ERR_NOT_SUPPORTED : ORX_ERR_BAD_PROFILE;
}

bool IsConnectionSpace(uint32_t space) { return space == Sig("Lab ") || space == Sig("XYZ "); }

}  // namespace

OrxStatus ClassifyProfile(const ProfileHeader* header, uint32_t* kind) {
  if (header == nullptr || kind == nullptr) return ORX_ERR_BAD_ARGUMENT;
  const uint32_t deviceClass = header->deviceClass;
  if (deviceClass == kScanner || deviceClass == kMonitor || deviceClass == kPrinter) {
    return ClassifyDevice(deviceClass, header->colorSpace, kind);
  }
  if (deviceClass == Sig("spac")) {
    *kind = kKindColorSpace;
  } else if (deviceClass == Sig("link")) {
    *kind = kKindLink;
  } else if (deviceClass == Sig("abst")) {
    if (!IsConnectionSpace(header->colorSpace) && !IsConnectionSpace(header->connectionSpace)) {
      return ORX_ERR_BAD_PROFILE;
    }
    *kind = kKindAbstract;
  } else if (deviceClass == Sig("nmcl")) {
    return ORX_ERR_NOT_SUPPORTED;
  } else {
    return ORX_ERR_DEVICE_CLASS;
  }
  return ORX_OK;
}

}  // namespace orx
