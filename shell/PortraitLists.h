// The seated players' portraits in chair order, large (32 x 32) and small (16 x 16), as the
// application keeps them for the player list, its menu and the popups: the lobby's picture of
// each player, masked on its teal background, or the program's default portrait icon.
#pragma once

#include <QPixmap>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kLargePortraitSide = 32;
constexpr int kSmallPortraitSide = 16;
// The colour (0x00BBGGRR) the lobby's portrait bitmaps leave transparent.
constexpr uint32_t kPortraitMaskColor = 8421376;
// The program's icon that stands in for a missing portrait.
constexpr int kDefaultPortraitIconId = 151;

class CPortraitLists
{
public:
    // Adds the bitmap file to both lists; false when it does not load (nothing is added).
    bool AddFromFile(const std::string& gbkPath);
    // Adds the default portrait to both lists (an empty picture when the icon is missing, so
    // the entries still follow the chairs).
    void AddDefault();
    void Clear();

    const std::vector<QPixmap>& Large() const { return m_large; }
    const std::vector<QPixmap>& Small() const { return m_small; }

private:
    void Add(const QPixmap& picture);

    std::vector<QPixmap> m_large;
    std::vector<QPixmap> m_small;
};

// An application that keeps portraits for its panes.
class IPortraitSource
{
public:
    virtual ~IPortraitSource() = default;
    virtual const CPortraitLists& GetPortraits() const = 0;
};
