/*
 * Runs a table of drive strings through normalizeDriveLetter: an ASCII letter in first place comes
 * back in upper case, while null, empty text or another first character gives C.
 */
#include "base/drive_letter.h"

#include <gtest/gtest.h>

namespace {

TEST(DriveLetter, NormalisesTheFirstCharacter) {
    const struct {
        const char* drive;
        char16_t letter;
    } cases[] = {
        {nullptr, u'C'}, {"", u'C'},          {"d", u'D'},        {"D", u'D'},
        {"d:\\", u'D'},  {"c:\\anything", u'C'}, {"7", u'C'},     {"\xCE\xB1", u'C'} /* Greek alpha */,
        {"z", u'Z'},     {" e", u'C'},        {"\xFF", u'C'},     {"ab", u'A'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizeDriveLetter(c.drive), c.letter) << (c.drive ? c.drive : "(null)");
    }
}

}  // namespace
