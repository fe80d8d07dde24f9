// The poker deck's notifications through its dispatcher, handler gate and card table (see
// CardTableFuzz.h).
#include "CardTableFuzz.h"
#include "tests/poker/support/PokerCardTableFixture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    card_table_fuzz::PrepareSkin(&poker_test::WritePokerSkinExtras);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static card_table_fuzz::CTableFixture<poker_test::CTestPokerApp, CPokerCardTable> fixture(
        "1|127.0.0.1|2|3|0|55|7|1|0|1|t|21382");
    fixture.Run(data, size);
    return 0;
}
