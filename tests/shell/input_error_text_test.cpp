// Every reason an input source or the permission gives reaches the user as a text of the table.

#include <gtest/gtest.h>

#include "shell/input_error_text.h"
#include "ui/texts.h"

using namespace keyglide;

TEST(InputErrorText, EveryErrorHasAText) {
    EXPECT_TRUE(inputErrorKey(InputError::none).isEmpty());
    for (int value = static_cast<int>(InputError::none) + 1;
         value <= static_cast<int>(InputError::helpUnopenable); ++value) {
        const auto error = static_cast<InputError>(value);
        SCOPED_TRACE(errorName(error));
        const QString key = inputErrorKey(error);
        ASSERT_FALSE(key.isEmpty());
        EXPECT_NE(localized(key), key) << "the table has a line for " << key.toStdString();
    }
}
