// Which icon and which buttons a message-box style gives.
#include "shell/MessageBoxProvider.h"

// Two plain lookups turn a style number into the icon to draw and whether Cancel works;
// UnansweredResult relies on the second to pick a timed-out box's answer.
GameMessageIcon IconForStyle(int style)
{
    switch (style) {
    case kStyleInformation:
    case kStyleInformationCancel:
        return GameMessageIcon::Information;
    case kStyleStop:
        return GameMessageIcon::Stop;
    case kStyleQuestion:
        return GameMessageIcon::Question;
    case kStyleExclamation:
        return GameMessageIcon::Exclamation;
    default:
        return GameMessageIcon::None;
    }
}

bool IsCancelEnabledForStyle(int style)
{
    // Tests for exclusion, so 33, 65 and also an unlisted number leave Cancel enabled.
    return style != kStyleInformation && style != kStyleStop && style != kStyleExclamation;
}
