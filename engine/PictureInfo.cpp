// Picture record release.
#include "engine/PictureInfo.h"

void FreePicture(PictureInfo& picture) { picture = PictureInfo(); }
