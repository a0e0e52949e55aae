/* Compiled as C: the exported interface must be usable from C. */
#include <string.h>

#include "frame/library_api.h"

int OrxCApiCheck(void) {
  uint32_t version = ORX_INTERFACE_VERSION;
  Context* context = NULL;
  LibraryInfo info;
  if (ORX_Initialize(&version, NULL, &context) != ORX_OK) return 1;
  if (ORX_GetNOVIXInfo(context, &info) != ORX_OK) return 2;
  if (strcmp(info.name, "NOVIX") != 0) return 3;
  if (ORX_ActivateDeviceCache(context) != ORX_ERR_NOT_SUPPORTED) return 4;
  if (ORXActivateDeviceCache() != ORX_ERR_NOT_SUPPORTED) return 5;
  if (sizeof(ProfileLocation) != 352 || sizeof(LibraryInfo) != 116) return 6;
  return ORX_Terminate(context) == ORX_OK ? 0 : 7;
}
