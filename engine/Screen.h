// The screen: its five layers, background, dirty rectangles and output conversion.
// (Being written by the entities engineer together with the entity base.)
#pragma once
