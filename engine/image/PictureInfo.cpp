// Picture record release.
#include "engine/image/PictureInfo.h"

void FreePicture(PictureInfo& picture) { picture = PictureInfo(); }

void NoteShownRows(PictureInfo& picture)
{
    picture.shownRows.clear();
    const uint64_t rows = picture.FullHeight();
    const uint64_t rowBytes = uint64_t(picture.width) * 4;
    if (picture.IsPalettised() || !picture.pixels || rows == 0 || rowBytes == 0 || rowBytes * rows > picture.size)
        return;
    picture.shownRows.resize(size_t(rows));
    const uint8_t* row = picture.pixels.get();
    for (uint32_t& shown : picture.shownRows) {
        shown = 1;
        for (const uint8_t* alpha = row + 3; alpha < row + rowBytes; alpha += 4)
            if (*alpha == 0) {
                shown = 0;
                break;
            }
        row += rowBytes;
    }
    // Turns the marks into run lengths from the bottom row up: marks 1, 1, 0, 1 become 2, 1, 0, 1.
    // The last row has nothing below it and keeps its mark. The size minus one relies on the early
    // return above for pictures with no rows.
    for (size_t at = picture.shownRows.size() - 1; at-- > 0;)
        if (picture.shownRows[at])
            picture.shownRows[at] += picture.shownRows[at + 1];
}
