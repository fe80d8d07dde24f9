// The long-card deck's notifications through its dispatcher and card table (see CardTableFuzz.h).
#include "CardTableFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    card_table_fuzz::PrepareSkin(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static card_table_fuzz::CTableFixture<card_test::CTestCardApp, CCardTable> fixture(
        "1|127.0.0.1|2|3|0|55|7|1|0|1|t|22382");
    fixture.Run(data, size);
    return 0;
}
