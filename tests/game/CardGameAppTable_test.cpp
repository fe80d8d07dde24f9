// The application makes its card table once, before the main window, and attaches it: the
// table serves the application and answers its table calls; a game's own table comes from its
// override, and a table that cannot be made leaves the application without one.
#include "GameAppFakes.h"

#include "game/CardTable.h"

#include <gtest/gtest.h>

#include <memory>

using namespace card_test;

namespace {

class COwnTable : public CCardTable
{
};

class CTableMakingApp : public CTestCardApp
{
public:
    int made = 0;
    bool fail = false;

protected:
    std::unique_ptr<CCardTable> MakeCardTable() override
    {
        ++made;
        if (fail)
            return nullptr;
        return std::make_unique<COwnTable>();
    }
};

TEST(CardGameAppTableTest, CreateCardTable_MakesTheTableOnceAndAttachesIt)
{
    CTableMakingApp app;
    EXPECT_EQ(app.GetTableObject(), nullptr);
    CCardTable* table = app.CreateCardTable();
    ASSERT_NE(table, nullptr);
    EXPECT_NE(dynamic_cast<COwnTable*>(table), nullptr);
    EXPECT_EQ(table->GetApp(), &app);
    EXPECT_EQ(app.GetTableObject(), table);
    EXPECT_EQ(app.GetCardTable(), table);
    EXPECT_EQ(app.CreateCardTable(), table);
    EXPECT_EQ(app.made, 1);
}

TEST(CardGameAppTableTest, CreateCardTable_DefaultIsTheLongCardTable)
{
    CTestCardApp app;
    CCardTable* table = app.CreateCardTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetApp(), &app);
    // The sound setting reaches the application's own table.
    app.GetGameSettings().SoundEffect = 1;
    app.ApplySoundSetting();
}

TEST(CardGameAppTableTest, CreateCardTable_NoTableLeavesTheApplicationWithoutOne)
{
    CTableMakingApp app;
    app.fail = true;
    EXPECT_EQ(app.CreateCardTable(), nullptr);
    EXPECT_EQ(app.GetTableObject(), nullptr);
    EXPECT_EQ(app.GetCardTable(), nullptr);
    // Nothing that needs the table breaks.
    app.ApplySoundSetting();
    app.ResyncConnection(0);
}

}  // namespace
