// A seat's meld count and sizes, and the row spacing they give.
#include "game/MeldBook.h"
#include "tests/game/support/GameTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MeldBook, MeldsAreNumberedInOrderWithTheirSizes)
{
    CMeldBook book;
    // AddMeld returns the index of the new meld, counted from 0.
    EXPECT_EQ(book.AddMeld(3), 0);
    EXPECT_EQ(book.AddMeld(1), 1);
    EXPECT_EQ(book.Count(), 2);
    EXPECT_EQ(book.Size(0), 3);
    EXPECT_TRUE(book.SetSize(1, 2));
    EXPECT_EQ(book.Size(1), 2);
    book.Clear();
    EXPECT_EQ(book.Count(), 0);
    EXPECT_EQ(book.Size(0), 0);
}

TEST(MeldBook, FourCardsAreSpacedSixteenAndSmallerMeldsTwentyFour)
{
    CMeldBook book;
    book.AddMeld(4);
    book.AddMeld(3);
    book.AddMeld(1);
    EXPECT_EQ(book.RowSpacing(0), 16);
    EXPECT_EQ(book.RowSpacing(1), 24);
    EXPECT_EQ(book.RowSpacing(2), 24);
    // A meld that was never added gets the wider spacing as well.
    EXPECT_EQ(book.RowSpacing(7), 24);
}

TEST(MeldBook, MeldsPastTheSlotsAreCountedWithoutASize)
{
    CLogCapture log;
    CMeldBook book(4);
    for (int i = 0; i < 4; ++i)
        book.AddMeld(3);
    // The fifth meld still gets index 4 and raises the count. Only its size is lost, so Size
    // answers 0 and the spacing falls back to 24.
    EXPECT_EQ(book.AddMeld(4), 4);
    EXPECT_EQ(book.Count(), 5);
    EXPECT_EQ(book.Size(4), 0);
    EXPECT_EQ(book.RowSpacing(4), 24);
    EXPECT_FALSE(book.SetSize(-1, 3));
    // A size above four is accepted but stored as 4.
    EXPECT_TRUE(book.SetSize(0, 9));
    EXPECT_EQ(book.Size(0), 4);
    EXPECT_TRUE(log.Contains("meld 4 has no size slot"));
}

TEST(MeldBook, RebuiltCardsSetTheCountFromTheirColumn)
{
    CMeldBook book;
    book.PlacedAtColumn(2);
    EXPECT_EQ(book.Count(), 3);
    // The last placement decides: column 0 brings the count back from 3 to 1, so it is not a
    // maximum over the columns seen.
    book.PlacedAtColumn(0);
    EXPECT_EQ(book.Count(), 1);
    CLogCapture log;
    // A negative column leaves the count as it was.
    book.PlacedAtColumn(-1);
    EXPECT_EQ(book.Count(), 1);
}

}  // namespace
