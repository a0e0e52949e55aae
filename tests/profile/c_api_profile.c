/* Compiled as C: the profile store's exported interface must be usable from C. */
#include <string.h>

#include "frame/library_api.h"

/* Returns 0 when every check passes, otherwise the number of the first check that failed. */
int OrxCProfileApiCheck(void) {
  ProfileLocation location;
  /* Starts non-null, so check 4 passes only if a failed open wrote NULL here; the address is just
     a placeholder. */
  ProfileRecord* profile = (ProfileRecord*)&location;
  ProfileHeader header;
  if (sizeof(ProfileHeader) != 128 || sizeof(ProfileLocation) != 352) return 1;
  memset(&location, 0, sizeof location);
  location.recordVersion = 0x02000000u;
  location.kind = ORX_LOCATION_MEMORY;
  if (ORX_OpenProfile(NULL, &location, &profile, ORX_MODE_READ_ONLY) != ORX_ERR_NO_CONTEXT) return 2;
  if (ORXOpenProfile(&location, &profile, 0) != ORX_ERR_OPEN_MODE) return 3;
  if (profile != NULL) return 4;
  if (ORXGetProfileInfo(NULL, &header) != ORX_ERR_MISSING_DATA) return 5;
  return ORXCloseProfile(NULL) == ORX_ERR_MISSING_DATA ? 0 : 6;
}
