// Language constants and the language manager: the built-in texts code point by code point, and
// language files that override texts, with an unknown property reported once while the rest apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/LanguageResManEh.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// Turns a text into numbers, one for each UTF-16 unit. A failed comparison then prints codes
// instead of letters, which shows the difference between Cyrillic and Latin letters that look the
// same. The texts compared here stay within the basic plane, so one unit is one code point.
std::vector<unsigned> CodePoints(const String& s) { return std::vector<unsigned>(s.begin(), s.end()); }

// Looks up each text through its published property name, as a language file does, and compares it
// in full. Punctuation, the '%s' places and the '&' before a menu or button letter are part of the
// text, so losing one of them fails as well.
TEST(GridLibLanguageConstsTest, BuiltInTextsAreVerbatim) {
  // The property name is kept as a narrow string so that it can be streamed into the failure
  // messages; it is converted to a String for the lookup.
  struct Case {
    const char* property;
    const Char* text;
  };
  // The letters are written as escapes, which keeps lookalike letters apart for the reader and
  // makes the table independent of the encoding of the source. Neighbouring literals are joined by
  // the compiler without a separator, so a space between two words has to stand inside one of
  // them. MemoEditWin_Caption is expected to be empty.
  const Case cases[] = {
      {"Language", u"Russian"},
      {"DuplicateVarNameEh",
       u"\u041F\u0435\u0440\u0435\u043C\u0435\u043D\u043D\u0430\u044F \u0441 "
       u"\u0438\u043C\u0435\u043D\u0435\u043C '%s' \u0443\u0436\u0435 "
       u"\u043F\u0440\u0438\u0441\u0443\u0442\u0441\u0442\u0432\u0443\u0435\u0442 \u0432 "
       u"\u041A\u043E\u043B\u043B\u0435\u043A\u0446\u0438\u0438"},
      {"FieldNameNotFound",
       u"\u0418\u043C\u044F \u043F\u043E\u043B\u044F '%s' \u043D\u0435 "
       u"\u043D\u0430\u0439\u0434\u0435\u043D\u043E"},
      {"FindItemNameAllEh", u"<\u0412\u0441\u0435>"},
      {"OKButtonEh", u"OK"},
      {"CancelButtonEh", u"\u041E\u0442\u043C\u0435\u043D\u0430"},
      {"MemoEditWin_Caption", u""},
      {"TodayEh", u"\u0421\u0435\u0433\u043E\u0434\u043D\u044F"},
      {"PictureEditorDialog_Caption",
       u"\u0420\u0435\u0434\u0430\u043A\u0442\u043E\u0440 "
       u"\u0438\u0437\u043E\u0431\u0440\u0430\u0436\u0435\u043D\u0438\u0439"},
      {"PictureEditorDialog_Load", u"&\u0418\u0437 \u0444\u0430\u0439\u043B\u0430..."},
      {"PictureEditorDialog_Save", u"&\u0412 \u0444\u0430\u0439\u043B..."},
      {"PictureEditorDialog_Clear", u"&\u041E\u0447\u0438\u0441\u0442\u0438\u0442\u044C"},
      {"PictureEditorDialog_Cut", u"\u0412\u044B\u0440\u0435\u0437\u0430\u0442\u044C"},
      {"PictureEditorDialog_Copy", u"\u0421\u043A\u043E\u043F\u0438\u0440\u043E\u0432\u0430\u0442\u044C"},
      {"PictureEditorDialog_Paste", u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C"},
      {"PictureEditorDialog_ZoomIn", u"\u0423\u0432\u0435\u043B\u0438\u0447\u0438\u0442\u044C"},
      {"PictureEditorDialog_ZoomOut", u"\u0423\u043C\u0435\u043D\u044C\u0448\u0438\u0442\u044C"},
      {"PictureEditorDialog_Reset", u"\u0418\u0441\u0445. \u0440\u0430\u0437\u043C."},
      {"DBGridEhFindDlg_Caption", u"\u041F\u043E\u0438\u0441\u043A"},
      {"DBGridEhFindDlg_FindWhat", u"&\u041E\u0431\u0440\u0430\u0437\u0435\u0446:"},
      {"DBGridEhFindDlg_FindIn", u"&\u041F\u043E\u0438\u0441\u043A \u0432:"},
      {"DBGridEhFindDlg_Match", u"&\u0421\u043E\u0432\u043F\u0430\u0434\u0435\u043D\u0438\u0435:"},
      {"DBGridEhFindDlg_Search", u"\u041F\u0440\u043E\u0441&\u043C\u043E\u0442\u0440:"},
      {"DBGridEhFindDlg_FindInTree",
       u"\u0418\u0441\u043A\u0430\u0442\u044C \u0432 \u0434\u0435\u0440\u0435\u0432\u0435:"},
      {"DBGridEhFindDlg_FindNext", u"\u041D\u0430&\u0439\u0442\u0438 \u0434\u0430\u043B\u0435\u0435"},
      {"DBGridEhFindDlg_Close", u"\u0417\u0430\u043A\u0440\u044B\u0442\u044C"},
      {"DBGridEhFindDlg_FromAnyPart",
       u"\u0421 \u043B\u044E\u0431\u043E\u0439 \u0447\u0430\u0441\u0442\u0438 \u043F\u043E\u043B\u044F"},
      {"DBGridEhFindDlg_WholeField", u"\u041F\u043E\u043B\u044F \u0446\u0435\u043B\u0438\u043A\u043E\u043C"},
      {"DBGridEhFindDlg_FromBeging", u"\u0421 \u043D\u0430\u0447\u0430\u043B\u0430 \u043F\u043E\u043B\u044F"},
      {"DBGridEhFindDlg_Direction_Up", u"\u0412\u0432\u0435\u0440\u0445"},
      {"DBGridEhFindDlg_Direction_Down", u"\u0412\u043D\u0438\u0437"},
      {"DBGridEhFindDlg_Direction_All", u"\u0412\u0441\u0435"},
      {"DBGridEhFindDlg_MatchCase",
       u"\u0421 \u0443\u0447\u0435\u0442\u043E\u043C \u0440\u0435&\u0433\u0438\u0441\u0442\u0440\u0430"},
      {"DBGridEhFindDlg_MatchFormat",
       u"\u0421 \u0443&\u0447\u0435\u0442\u043E\u043C \u0444\u043E\u0440\u043C\u0430\u0442\u0430"},
      {"DBGridEhFindDlg_TreeRange_InAllNodes",
       u"\u0412\u043E \u0432\u0441\u0435\u0445 \u0432\u0435\u0442\u0432\u044F\u0445"},
      {"DBGridEhFindDlg_TreeRange_InExpandedNodes",
       u"\u0412 \u0440\u0430\u0441\u043A\u0440\u044B\u0442\u044B\u0445 \u0432\u0435\u0442\u0432\u044F\u0445"},
      {"DBGridEhFindDlg_TreeRange_InCurrentLevel",
       u"\u0412 \u0442\u0435\u043A\u0443\u0449\u0435\u043C \u0443\u0440\u043E\u0432\u043D\u0435"},
      {"DBGridEhFindDlg_TreeRange_InCurrentNode",
       u"\u0412 \u0442\u0435\u043A\u0443\u0449\u0435\u0439 \u0432\u0435\u0442\u043A\u0435"},
  };
  // This is the shared constants object. The expectations hold while it still carries its built-in
  // texts, so a test that loads language files must work on an object of its own, as the
  // LanguageManagerTest fixture does.
  TGridLibLanguageConsts* consts = GetGridLibLanguageConsts();
  for (const Case& c : cases) {
    const String name = Utf8ToString(c.property);
    // Stops at a name that is not published, because the next line would read a property that does
    // not exist. The message gives the name that was looked for.
    ASSERT_TRUE(GetPropInfo(consts, name)) << c.property;
    // A wrong text does not end the loop, so one run lists all the texts that differ.
    EXPECT_EQ(CodePoints(GetStrProp(consts, name)), CodePoints(c.text)) << c.property;
  }
  // The calendar's "today" is Russian from its first letter: the Cyrillic Es, not a Latin C.
  EXPECT_EQ(consts->GetTodayEh()[0], u'\u0421');
}

// The texts that the grid, filter, export, preview, print and pivot screens quote where they show them.
TEST(GridLibLanguageConstsTest, TextsQuotedByTheirReadersAreVerbatim) {
  // Declared again because the type of the previous test is local to it. The two tables have the
  // same shape, and the loops that read them work in the same way.
  struct Case {
    const char* property;
    const Char* text;
  };
  // Names are lookup keys and must match the published properties letter by letter, so spellings
  // such as SimpFilter_is_greate_than, GridSelectionInfo_Evg and PivotSumFunctiontAvg have to stay
  // as they are. Format places count too: PageOfPages takes two numbers, and
  // UnsupportedFieldTypeEh takes the type first and the field second. The messages of the
  // expression parser end in a colon and a space. A few rows hold plain Cyrillic and therefore
  // need the source to be read as UTF-8.
  const Case cases[] = {
      {"ClearSelectedCells",
       u"\u041E\u0447\u0438\u0441\u0442\u0438\u0442\u044C "
       u"\u0432\u044B\u0434\u0435\u043B\u0435\u043D\u043D\u044B\u0435 \u044F\u0447\u0435\u0439\u043A\u0438?"},
      {"InvalidTextFormat",
       u"\u041D\u0435\u0432\u0435\u0440\u043D\u044B\u0439 \u0444\u043E\u0440\u043C\u0430\u0442 "
       u"\u0442\u0435\u043A\u0441\u0442\u0430"},
      {"InvalidVCLDBIFFormat",
       u"\u041D\u0435\u0432\u0435\u0440\u043D\u044B\u0439 \u0444\u043E\u0440\u043C\u0430\u0442 VCLDBIF"},
      {"ErrorDuringInsertValue",
       u"\u041E\u0448\u0438\u0431\u043A\u0430 \u043F\u0440\u0438 \u0432\u0441\u0442\u0430\u0432\u043A\u0435 "
       u"\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u044F:"},
      {"IgnoreError",
       u"\u0418\u0433\u043D\u043E\u0440\u0438\u0440\u043E\u0432\u0430\u0442\u044C "
       u"\u043E\u0448\u0438\u0431\u043A\u0443?"},
      {"Preview",
       u"\u041F\u0440\u0435\u0434\u0432\u0430\u0440\u0438\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
       u"\u043F\u0440\u043E\u0441\u043C\u043E\u0442\u0440"},
      {"VisibleColumns",
       u"\u0412\u0438\u0434\u0438\u043C\u044B\u0435 \u0441\u0442\u043E\u043B\u0431\u0446\u044B"},
      {"Cut", u"\u0412\u044B\u0440\u0435\u0437\u0430\u0442\u044C"},
      {"Copy", u"\u041A\u043E\u043F\u0438\u0440\u043E\u0432\u0430\u0442\u044C"},
      {"Paste", u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C"},
      {"Delete", u"\u0423\u0434\u0430\u043B\u0438\u0442\u044C"},
      {"SelectAll", u"\u0412\u044B\u0431\u0440\u0430\u0442\u044C \u0432\u0441\u0435"},
      {"STFilterListItem_Empties", u"(\u041F\u0443\u0441\u0442\u044B\u0435)"},
      {"STFilterListItem_NotEmpties", u"(\u041D\u0435 \u043F\u0443\u0441\u0442\u044B\u0435)"},
      {"STFilterListItem_All", u"(\u0412\u0441\u0435)"},
      {"STFilterListItem_SelectAll",
       u"(\u0412\u044B\u0431\u0440\u0430\u0442\u044C \u0432\u0441\u0435 "
       u"\u044D\u043B\u0435\u043C\u0435\u043D\u0442\u044B)"},
      {"STFilterListItem_ClearFilter",
       u"(\u041E\u0447\u0438\u0441\u0442\u0438\u0442\u044C \u0444\u0438\u043B\u044C\u0442\u0440)"},
      {"STFilterListItem_ClearFilterInColumn",
       u"(\u041E\u0447\u0438\u0441\u0442\u0438\u0442\u044C \u0444\u0438\u043B\u044C\u0442\u0440 \u0432 "
       u"\u0441\u0442\u043E\u043B\u0431\u0446\u0435)"},
      {"STFilterListItem_SortingByDescend",
       u"(\u0421\u043E\u0440\u0442\u0438\u0440\u043E\u0432\u043A\u0430 \u043F\u043E "
       u"\u0443\u0431\u044B\u0432\u0430\u043D\u0438\u044E)"},
      {"STFilterListItem_SortingByAscend",
       u"(\u0421\u043E\u0440\u0442\u0438\u0440\u043E\u0432\u043A\u0430 \u043F\u043E "
       u"\u0432\u043E\u0437\u0440\u0430\u0441\u0442\u0430\u043D\u0438\u044E)"},
      {"STFilterListItem_ApplyFilter",
       u"(\u041F\u0440\u0438\u043C\u0435\u043D\u0438\u0442\u044C \u0444\u0438\u043B\u044C\u0442\u0440)"},
      {"STFilterListItem_CustomFilter", u"(\u0423\u0441\u043B\u043E\u0432\u0438\u0435...)"},
      {"SimpFilter_equals", u"\u0440\u0430\u0432\u043D\u043E"},
      {"SimpFilter_does_not_equal", u"\u043D\u0435 \u0440\u0430\u0432\u043D\u043E"},
      {"SimpFilter_is_greate_than", u"\u0431\u043E\u043B\u044C\u0448\u0435"},
      {"SimpFilter_is_greate_than_or_equall_to",
       u"\u0431\u043E\u043B\u044C\u0448\u0435 \u0438\u043B\u0438 \u0440\u0430\u0432\u043D\u043E"},
      {"SimpFilter_is_less_than", u"\u043C\u0435\u043D\u044C\u0448\u0435"},
      {"SimpFilter_is_less_than_or_equall_to",
       u"\u043C\u0435\u043D\u044C\u0448\u0435 \u0438\u043B\u0438 \u0440\u0430\u0432\u043D\u043E"},
      {"SimpFilter_begins_with", u"\u043D\u0430\u0447\u0438\u043D\u0430\u0435\u0442\u0441\u044F \u0441"},
      {"SimpFilter_does_not_begin_with",
       u"\u043D\u0435 \u043D\u0430\u0447\u0438\u043D\u0430\u0435\u0442\u0441\u044F \u0441"},
      {"SimpFilter_ends_with",
       u"\u0437\u0430\u043A\u0430\u043D\u0447\u0438\u0432\u0430\u0435\u0442\u0441\u044F \u043D\u0430"},
      {"SimpFilter_does_not_end_with",
       u"\u043D\u0435 \u0437\u0430\u043A\u0430\u043D\u0447\u0438\u0432\u0430\u0435\u0442\u0441\u044F "
       u"\u043D\u0430"},
      {"SimpFilter_contains", u"\u0441\u043E\u0434\u0435\u0440\u0436\u0438\u0442"},
      {"SimpFilter_does_not_contain", u"\u043D\u0435 \u0441\u043E\u0434\u0435\u0440\u0436\u0438\u0442"},
      {"SimpFilter_like", u"\u043F\u043E\u0434\u043E\u0431\u043D\u043E"},
      {"SimpFilter_not_like", u"\u043D\u0435 \u043F\u043E\u0434\u043E\u0431\u043D\u043E"},
      {"SimpFilter_in_list", u"\u0432 \u0441\u043F\u0438\u0441\u043A\u0435"},
      {"SimpFilter_not_in_list", u"\u043D\u0435 \u0432 \u0441\u043F\u0438\u0441\u043A\u0435"},
      {"SimpFilter_is_blank", u"\u043F\u0443\u0441\u0442\u044B\u0435"},
      {"SimpFilter_is_not_blank", u"\u043D\u0435 \u043F\u0443\u0441\u0442\u044B\u0435"},
      {"GroupingPanelText",
       u"\u041F\u0435\u0440\u0435\u0442\u0430\u0449\u0438\u0442\u0435 \u0441\u044E\u0434\u0430 "
       u"\u0437\u0430\u0433\u043E\u043B\u043E\u0432\u043E\u043A, \u0447\u0442\u043E\u0431\u044B "
       u"\u0441\u0433\u0440\u0443\u043F\u043F\u0438\u0440\u043E\u0432\u0430\u0442\u044C \u043F\u043E "
       u"\u0441\u0442\u043E\u043B\u0431\u0446\u0443"},
      {"NoDataEh", u"\u041D\u0435\u0442 \u0434\u0430\u043D\u043D\u044B\u0445"},
      {"QuoteIsAbsentEh",
       u"\u041E\u0442\u0441\u0443\u0442\u0441\u0442\u0432\u0443\u0435\u0442 "
       u"\u043A\u0430\u0432\u044B\u0447\u043A\u0430: "},
      {"LeftBracketExpectedEh", u"'(' \u043F\u0440\u043E\u043F\u0443\u0449\u0435\u043D\u0430: "},
      {"ErrorInExpressionEh",
       u"\u041E\u0448\u0438\u0431\u043A\u0430 \u0432 "
       u"\u0432\u044B\u0440\u0430\u0436\u0435\u043D\u0438\u0438: "},
      {"UnexpectedExpressionBeforeNullEh",
       u"\u041F\u0440\u043E\u043F\u0443\u0449\u0435\u043D\u043E "
       u"\u0432\u044B\u0440\u0430\u0436\u0435\u043D\u0438\u0435 \u043F\u0435\u0440\u0435\u0434 Null: "},
      {"UnexpectedExpressionAfterOperatorEh",
       u"\u041F\u0440\u043E\u043F\u0443\u0449\u0435\u043D\u043E "
       u"\u0432\u044B\u0440\u0430\u0436\u0435\u043D\u0438\u0435 \u043F\u043E\u0441\u043B\u0435 "
       u"\u043E\u043F\u0435\u0440\u0430\u0442\u043E\u0440\u0430: "},
      {"IncorrectExpressionEh",
       u"\u041D\u0435\u0432\u0435\u0440\u043D\u043E\u0435 "
       u"\u0432\u044B\u0440\u0430\u0436\u0435\u043D\u0438\u0435: "},
      {"UnexpectedANDorOREh",
       u"\u041F\u0440\u043E\u043F\u0443\u0449\u0435\u043D AND \u0438\u043B\u0438 OR: "},
      {"GridSelectionInfo_Sum", u"Сумма"},
      {"GridSelectionInfo_Cnt", u"Количество"},
      {"GridSelectionInfo_Evg", u"Среднее"},
      {"GridSelectionInfo_Min", u"Минимум"},
      {"GridSelectionInfo_Max", u"Максимум"},
      {"FirstRecordEh", u"\u041F\u0435\u0440\u0432\u0430\u044F \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"PriorRecordEh",
       u"\u041F\u0440\u0435\u0434\u044B\u0434\u0443\u0449\u0430\u044F \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"NextRecordEh",
       u"\u0421\u043B\u0435\u0434\u0443\u044E\u0449\u0430\u044F \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"LastRecordEh",
       u"\u041F\u043E\u0441\u043B\u0435\u0434\u043D\u044F\u044F \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"InsertRecordEh",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"DeleteRecordEh", u"\u0423\u0434\u0430\u043B\u0438\u0442\u044C \u0437\u0430\u043F\u0438\u0441\u044C"},
      {"EditRecordEh",
       u"\u0420\u0435\u0434\u0430\u043A\u0442\u0438\u0440\u043E\u0432\u0430\u0442\u044C "
       u"\u0437\u0430\u043F\u0438\u0441\u044C"},
      {"PostEditEh",
       u"\u041F\u043E\u0434\u0442\u0432\u0435\u0440\u0434\u0438\u0442\u044C "
       u"\u0440\u0435\u0434\u0430\u043A\u0442\u0438\u0440\u043E\u0432\u0430\u043D\u0438\u0435"},
      {"CancelEditEh",
       u"\u041E\u0442\u043C\u0435\u043D\u0438\u0442\u044C "
       u"\u0440\u0435\u0434\u0430\u043A\u0442\u0438\u0440\u043E\u0432\u0430\u043D\u0438\u0435"},
      {"RefreshRecordEh",
       u"\u041E\u0431\u043D\u043E\u0432\u0438\u0442\u044C \u0434\u0430\u043D\u043D\u044B\u0435"},
      {"DeleteMultipleRecordsQuestionEh",
       u"\u0423\u0434\u0430\u043B\u0438\u0442\u044C %d "
       u"\u0432\u044B\u0431\u0440\u0430\u043D\u043D\u044B\u0445 \u0437\u0430\u043F\u0438\u0441\u0435\u0439?"},
      {"DeleteAllRecordsQuestionEh",
       u"\u0423\u0434\u0430\u043B\u0438\u0442\u044C \u0432\u0441\u0435 "
       u"\u0437\u0430\u043F\u0438\u0441\u0438?"},
      {"SearchPanelEditorPromptText", u"\u041F\u043E\u0438\u0441\u043A..."},
      {"SearchPanelApplyFilterEh",
       u"\u041F\u043E\u043A\u0430\u0437\u0430\u0442\u044C \u0432\u0441\u0435 "
       u"\u0437\u0430\u043F\u0438\u0441\u0438, \u043A\u043E\u0442\u043E\u0440\u044B\u0435 "
       u"\u0441\u043E\u0434\u0435\u0440\u0436\u0430\u0442 \u0442\u0435\u043A\u0441\u0442"},
      {"SearchPanelCancelFilterEh",
       u"\u041E\u0442\u043C\u0435\u043D\u0438\u0442\u044C \u0444\u0438\u043B\u044C\u0442\u0440 \u0438 "
       u"\u043E\u0447\u0438\u0441\u0442\u0438\u0442\u044C \u0441\u0442\u0440\u043E\u043A\u0443 "
       u"\u043F\u043E\u0438\u0441\u043A\u0430"},
      {"SearchPanelFindNextEh",
       u"\u0418\u0441\u043A\u0430\u0442\u044C \u0441\u043B\u0435\u0434\u0443\u044E\u0449\u0435\u0435 "
       u"\u0441\u043E\u0432\u043F\u0430\u0434\u0435\u043D\u0438\u0435"},
      {"SearchPanelFindPrevEh",
       u"\u0418\u0441\u043A\u0430\u0442\u044C \u043F\u0440\u0435\u0434\u044B\u0434\u0443\u0449\u0435\u0435 "
       u"\u0441\u043E\u0432\u043F\u0430\u0434\u0435\u043D\u0438\u0435"},
      {"SearchPanelOptionsEh",
       u"\u041F\u043E\u043A\u0430\u0437\u0430\u0442\u044C \u043E\u043F\u0446\u0438\u0438 "
       u"\u043F\u043E\u0438\u0441\u043A\u0430"},
      {"SortingByThisColumnIsNotPossibleEh",
       u"\u0421\u043E\u0440\u0442\u0438\u0440\u043E\u0432\u043A\u0430 \u043F\u043E "
       u"\u044D\u0442\u043E\u043C\u0443 \u043F\u043E\u043B\u044E "
       u"\u043D\u0435\u0432\u043E\u0437\u043C\u043E\u0436\u043D\u0430"},
      {"GroupingByThisColumnIsNotPossibleEh",
       u"\u0413\u0440\u0443\u043F\u043F\u0438\u0440\u043E\u0432\u043A\u0430 \u043F\u043E "
       u"\u044D\u0442\u043E\u043C\u0443 \u043F\u043E\u043B\u044E "
       u"\u043D\u0435\u0432\u043E\u0437\u043C\u043E\u0436\u043D\u0430"},
      {"SearchScopeEh", u"\u041E\u0431\u043B\u0430\u0441\u0442\u044C \u043F\u043E\u0438\u0441\u043A\u0430"},
      {"CurrentColumnEh",
       u"\u0422\u0435\u043A\u0443\u0449\u0430\u044F \u043A\u043E\u043B\u043E\u043D\u043A\u0430"},
      {"TheEntireGridEh", u"\u0412\u0441\u044F \u0442\u0430\u0431\u043B\u0438\u0446\u0430"},
      {"CaseSensitiveEh",
       u"\u0421 \u0443\u0447\u0435\u0442\u043E\u043C \u0440\u0435\u0433\u0438\u0441\u0442\u0440\u0430"},
      {"WholeWordsEh", u"\u0426\u0435\u043B\u044B\u0435 \u0441\u043B\u043E\u0432\u0430"},
      {"BeginsWithEh", u"\u041D\u0430\u0447\u0438\u043D\u0430\u0435\u0442\u0441\u044F \u0441"},
      {"CloseInBracketsEh", u"(\u0417\u0430\u043A\u0440\u044B\u0442\u044C)"},
      {"ElapsedTimeEh", u"Прошло времени"},
      {"PivotDataBuildingInProgressEh",
       u"\u0418\u0434\u0435\u0442 \u0441\u043E\u0437\u0434\u0430\u043D\u0438\u0435 "
       u"\u0434\u0430\u043D\u043D\u044B\u0445 \u0434\u043B\u044F \u0441\u0432\u043E\u0434\u043D\u043E\u0439 "
       u"\u0442\u0430\u0431\u043B\u0438\u0446\u044B..."},
      {"PressESCToCancelEh",
       u"\u041D\u0430\u0436\u043C\u0438\u0442\u0435 ESC \u0447\u0442\u043E\u0431\u044B "
       u"\u043F\u0440\u0435\u0440\u0432\u0430\u0442\u044C"},
      {"GrandTotalEh", u"\u041E\u0431\u0449\u0438\u0439 \u0438\u0442\u043E\u0433"},
      {"TotalEh", u"\u0418\u0442\u043E\u0433"},
      {"PivotValueFieldDisplayNameEh", u"(\u0417\u043D\u0430\u0447\u0435\u043D\u0438\u0435)"},
      {"PivotRowsEh", u"\u0421\u0442\u0440\u043E\u043A\u0438"},
      {"PivotColumnsEh", u"\u0421\u0442\u043E\u043B\u0431\u0446\u044B"},
      {"PivotValuesEh", u"\u0417\u043D\u0430\u0447\u0435\u043D\u0438\u044F"},
      {"PivotDataIsNotLoadedEh",
       u"<\u0414\u0430\u043D\u043D\u044B\u0435 \u043D\u0435 "
       u"\u0437\u0430\u0433\u0440\u0443\u0436\u0435\u043D\u044B>"},
      {"PivotSliceNonDisplayNameEh", u"\u041D\u0435\u0442"},
      {"PivotSliceYearDisplayNameEh", u"\u0413\u043E\u0434"},
      {"PivotSliceQuarterDisplayNameEh", u"\u041A\u0432\u0430\u0440\u0442\u0430\u043B"},
      {"PivotSliceMonthDisplayNameEh", u"\u041C\u0435\u0441\u044F\u0446"},
      {"PivotSliceWeekDisplayNameEh", u"\u041D\u0435\u0434\u0435\u043B\u044F"},
      {"PivotSliceDayDisplayNameEh", u"\u0414\u0435\u043D\u044C"},
      {"PivotSliceHourDisplayNameEh", u"\u0427\u0430\u0441"},
      {"PivotSliceMinDisplayNameEh", u"\u041C\u0438\u043D\u0443\u0442\u0430"},
      {"PivotSliceSecDisplayNameEh", u"\u0421\u0435\u043A\u0443\u043D\u0434\u0430"},
      {"PivotSliceMSecDisplayNameEh",
       u"\u041C\u0438\u043A\u0440\u043E\u0441\u0435\u043A\u0443\u043D\u0434\u0430"},
      {"PivotSumFunctionSum", u"\u0421\u0443\u043C\u043C\u0430"},
      {"PivotSumFunctionCount", u"\u041A\u043E\u043B\u0438\u0447\u0435\u0441\u0442\u0432\u043E"},
      {"PivotSumFunctiontAvg", u"\u0421\u0440\u0435\u0434\u043D\u0435\u0435"},
      {"PivotSumFunctionMax", u"\u041C\u0430\u043A\u0441\u0438\u043C\u0443\u043C"},
      {"PivotSumFunctionMin", u"\u041C\u0438\u043D\u0438\u043C\u0443\u043C"},
      {"PivotSumFunctionCountDistinct",
       u"\u041A\u043E\u043B\u0438\u0447\u0435\u0441\u0442\u0432\u043E "
       u"\u0443\u043D\u0438\u043A\u0430\u043B\u044C\u043D\u044B\u0445"},
      {"PivotSumFunctionProduct",
       u"\u041F\u0440\u043E\u0438\u0437\u0432\u0435\u0434\u0435\u043D\u0438\u0435"},
      // The n-1 functions are the unbiased ones.
      {"PivotSumFunctionStDev",
       u"\u041D\u0435\u0441\u043C\u0435\u0449\u0435\u043D\u043D\u043E\u0435 "
       u"\u043E\u0442\u043A\u043B\u043E\u043D\u0435\u043D\u0438\u0435"},
      {"PivotSumFunctionStDevp",
       u"\u0421\u043C\u0435\u0449\u0435\u043D\u043D\u043E\u0435 "
       u"\u043E\u0442\u043A\u043B\u043E\u043D\u0435\u043D\u0438\u0435"},
      {"PivotSumFunctionVar",
       u"\u041D\u0435\u0441\u043C\u0435\u0449\u0435\u043D\u043D\u0430\u044F "
       u"\u0434\u0438\u0441\u043F\u0435\u0440\u0441\u0438\u044F"},
      {"PivotSumFunctionVarp",
       u"\u0421\u043C\u0435\u0449\u0435\u043D\u043D\u0430\u044F "
       u"\u0434\u0438\u0441\u043F\u0435\u0440\u0441\u0438\u044F"},
      {"PivotSumFunctionCustom",
       u"\u041F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u0441\u043A\u0430\u044F"},
      {"EditPivotField_Caption",
       u"\u041F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u044B \u043F\u043E\u043B\u044F "
       u"\u0437\u043D\u0430\u0447\u0435\u043D\u0438\u0439"},
      {"EditPivotField_AggrFunc", u"\u041E\u043F\u0435\u0440\u0430\u0446\u0438\u044F:"},
      {"EditPivotField_DisplayFormat",
       u"\u0427\u0438\u0441\u043B\u043E\u0432\u043E\u0439 \u0444\u043E\u0440\u043C\u0430\u0442:"},
      {"GridLoadingModeTextEh", u"\u0417\u0430\u0433\u0440\u0443\u0437\u043A\u0430..."},
      {"PreviewForm_Caption",
       u"\u041F\u0440\u0435\u0434\u0432\u0430\u0440\u0438\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
       u"\u043F\u0440\u043E\u0441\u043C\u043E\u0442\u0440"},
      {"PreviewForm_Stop_Caption", u"\u0421\u0442\u043E\u043F"},
      {"PreviewForm_MenuPageWidth",
       u"\u041F\u043E \u0448\u0438\u0440\u0438\u043D\u0435 \u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B"},
      {"PreviewForm_MenuFullPage",
       u"\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430 \u0446\u0435\u043B\u0438\u043A\u043E\u043C"},
      {"DBGridEhSimpleFilterDialog_Caption",
       u"\u041F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u0441\u043A\u0438\u0439 "
       u"\u0444\u0438\u043B\u044C\u0442\u0440"},
      {"DBGridEhSimpleFilterDialog_ShowRecordsWhere",
       u"\u041F\u043E\u043A\u0430\u0437\u044B\u0432\u0430\u0442\u044C \u0442\u043E\u043B\u044C\u043A\u043E "
       u"\u0442\u0435 \u0437\u0430\u043F\u0438\u0441\u0438, \u0437\u043D\u0430\u0447\u0435\u043D\u0438\u044F "
       u"\u043A\u043E\u0442\u043E\u0440\u044B\u0445:"},
      {"DBGridEhSimpleFilterDialog_OneCharWildcardInfo",
       u"\u0417\u043D\u0430\u043A \"_\" \u043E\u0431\u043E\u0437\u043D\u0430\u0447\u0430\u0435\u0442 "
       u"\u043E\u0434\u0438\u043D \u043B\u044E\u0431\u043E\u0439 \u0437\u043D\u0430\u043A"},
      {"DBGridEhSimpleFilterDialog_SeveralCharsWildcardInfo",
       u"\u0417\u043D\u0430\u043A \"%\" \u043E\u0431\u043E\u0437\u043D\u0430\u0447\u0430\u0435\u0442 "
       u"\u043F\u043E\u0441\u043B\u0435\u0434\u043E\u0432\u0430\u0442\u0435\u043B\u044C\u043D\u043E\u0441"
       u"\u0442\u044C \u043B\u044E\u0431\u044B\u0445 \u0437\u043D\u0430\u043A\u043E\u0432"},
      {"DBGridEhSimpleFilterDialog_Or_Caption", u"\u0418&\u043B\u0438"},
      {"DBGridEhSimpleFilterDialog_And_Caption", u"&\u0418"},
      {"PrintPageSetupDialog_Caption",
       u"\u041F\u0430\u0440\u0430\u043C\u0435\u0442\u0440\u044B "
       u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B"},
      {"PrintPageSetupDialog_Page", u"\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430"},
      {"PrintPageSetupDialog_Orientation", u"\u041E\u0440\u0438\u0435\u043D\u0442\u0430\u0446\u0438\u044F"},
      {"PrintPageSetupDialog_Scaling", u"\u041C\u0430\u0441\u0448\u0442\u0430\u0431"},
      {"PrintPageSetupDialog_Portrait", u"\u041A\u043D\u0438\u0436\u043D\u0430\u044F"},
      {"PrintPageSetupDialog_Landscape", u"\u0410\u043B\u044C\u0431\u043E\u043C\u043D\u0430\u044F"},
      {"PrintPageSetupDialog_PrNormalSize",
       u"% \u043E\u0442 \u043D\u0430\u0442\u0443\u0440\u0430\u043B\u044C\u043D\u043E\u0439 "
       u"\u0432\u0435\u043B\u0438\u0447\u0438\u043D\u044B"},
      {"PrintPageSetupDialog_PageWideBy", u"\u0441\u0442\u0440. \u0432 \u0448\u0438\u0440\u0438\u043D\u0443"},
      {"PrintPageSetupDialog_tall", u"\u0432 \u0432\u044B\u0441\u043E\u0442\u0443"},
      {"PrintPageSetupDialog_AdjustTo", u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u0438\u0442\u044C"},
      {"PrintPageSetupDialog_FitTo",
       u"\u0420\u0430\u0437\u043C\u0435\u0441\u0442\u0438\u0442\u044C \u043D\u0435 "
       u"\u0431\u043E\u043B\u0435\u0435 \u0447\u0435\u043C \u043D\u0430"},
      {"PrintPageSetupDialog_Margins", u"\u041F\u043E\u043B\u044F"},
      {"PrintPageSetupDialog_Left", u"\u0421\u043B\u0435\u0432\u0430"},
      {"PrintPageSetupDialog_Top", u"\u0421\u0432\u0435\u0440\u0445\u0443"},
      {"PrintPageSetupDialog_Bottom", u"\u0421\u043D\u0438\u0437\u0443"},
      {"PrintPageSetupDialog_Right", u"\u0421\u043F\u0440\u0430\u0432\u0430"},
      {"PrintPageSetupDialog_Header",
       u"\u0412\u0435\u0440\u0445\u043D\u0438\u0439 "
       u"\u043A\u043E\u043B\u043E\u043D\u0442\u0438\u0442\u0443\u043B"},
      {"PrintPageSetupDialog_Footer",
       u"\u041D\u0438\u0436\u043D\u0438\u0439 \u043A\u043E\u043B\u043E\u043D\u0442\u0438\u0442\u0443\u043B"},
      {"PrintPageSetupDialog_HeaderFooter",
       u"\u041A\u043E\u043B\u043E\u043D\u0442\u0438\u0442\u0443\u043B\u044B"},
      {"PrintPageSetupDialog_ChangeFont",
       u"\u0418\u0437\u043C\u0435\u043D\u0438\u0442\u044C \u0448\u0440\u0438\u0444\u0442"},
      {"PrintPageSetupDialog_FontAbr", u"\u0428\u0444\u0442"},
      {"PrintPageSetupDialog_InsertPageNo_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u043D\u043E\u043C\u0435\u0440 "
       u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B"},
      {"PrintPageSetupDialog_InsertPageNo_Abr", u"\u041D\u0441"},
      {"PrintPageSetupDialog_InsertPages_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C "
       u"\u043A\u043E\u043B\u0438\u0447\u0435\u0441\u0442\u0432\u043E "
       u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446"},
      {"PrintPageSetupDialog_InsertPages_Abr", u"\u041A\u0441\u0442"},
      {"PrintPageSetupDialog_InsertDate_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u0434\u0430\u0442\u0443"},
      {"PrintPageSetupDialog_InsertDate_Abr", u"\u0414"},
      {"PrintPageSetupDialog_InsertShortDate_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u043A\u043E\u0440\u043E\u0442\u043A\u0443\u044E "
       u"\u0434\u0430\u0442\u0443"},
      {"PrintPageSetupDialog_InsertShortDate_Abr", u"\u0414\u043A\u0440"},
      {"PrintPageSetupDialog_InsertLongDate_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u0434\u043B\u0438\u043D\u043D\u0443\u044E "
       u"\u0434\u0430\u0442\u0443"},
      {"PrintPageSetupDialog_InsertLongDate_Abr", u"\u0414\u0434\u043B"},
      {"PrintPageSetupDialog_InsertTime_Hint",
       u"\u0412\u0441\u0442\u0430\u0432\u0438\u0442\u044C \u0432\u0440\u0435\u043C\u044F"},
      {"PrintPageSetupDialog_InsertTime_Abr", u"\u0412"},
      {"PrintPageSetupDialog_PageHeader",
       u"\u0412\u0435\u0440\u0445\u043D\u0438\u0439 "
       u"\u043A\u043E\u043B\u043E\u043D\u0442\u0438\u0442\u0443\u043B"},
      {"PrintPageSetupDialog_PageFooter",
       u"\u041D\u0438\u0436\u043D\u0438\u0439 \u043A\u043E\u043B\u043E\u043D\u0442\u0438\u0442\u0443\u043B"},
      {"PrintPageSetupDialog_Center", u"\u041F\u043E \u0446\u0435\u043D\u0442\u0440\u0443"},
      {"PageOfPages", u"\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430 %d \u0438\u0437 %d"},
      {"CellCountEh", u"Ячеек"},
      {"LoadPictureEh", u"Загрузить изображение"},
      {"SavePictureEh", u"Сохранить изображение"},
      {"CalculatorErrorEh", u"Ошибка"},
      {"UnsupportedFieldTypeEh",
       u"\u041D\u0435\u043F\u043E\u0434\u0434\u0435\u0440\u0436\u0438\u0432\u0430\u0435\u043C\u044B\u0439 "
       u"\u0442\u0438\u043F (%s) \u0434\u043B\u044F \u043F\u043E\u043B\u044F %s"},
      {"PreviewForm_Print_Hint", u"\u041F\u0435\u0447\u0430\u0442\u0430\u0442\u044C"},
      {"PreviewForm_Print_Caption", u"\u041F\u0435\u0447\u0430\u0442\u0430\u0442\u044C"},
      {"PreviewForm_PrinterSetupDialog_Hint",
       u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0430 "
       u"\u043F\u0440\u0438\u043D\u0442\u0435\u0440\u0430"},
      {"PreviewForm_PrinterSetupDialog_Caption",
       u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0430 "
       u"\u043F\u0440\u0438\u043D\u0442\u0435\u0440\u0430"},
      {"PreviewForm_Scale_Hint", u"\u041C\u0430\u0441\u0448\u0442\u0430\u0431"},
      {"PreviewForm_Scale_Caption", u"\u041C\u0430\u0441\u0448\u0442\u0430\u0431"},
      {"PreviewForm_PrevPage_Hint",
       u"\u041F\u0440\u0435\u0434\u044B\u0434\u0443\u0449\u0430\u044F "
       u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430"},
      {"PreviewForm_PrevPage_Caption", u"\u041F\u0440\u0435\u0434\u044B\u0434\u0443\u0449\u0430\u044F"},
      {"PreviewForm_NextPage_Hint",
       u"\u0421\u043B\u0435\u0434\u0443\u044E\u0449\u0430\u044F "
       u"\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u0430"},
      {"PreviewForm_NextPage_Caption", u"\u0421\u043B\u0435\u0434\u0443\u044E\u0449\u0430\u044F"},
      {"PreviewForm_Close_Hint",
       u"\u0417\u0430\u043A\u0440\u044B\u0442\u044C \u043E\u043A\u043D\u043E "
       u"\u043F\u0440\u0435\u0434\u0432\u0430\u0440\u0438\u0442\u0435\u043B\u044C\u043D\u043E\u0433\u043E "
       u"\u043F\u0440\u043E\u0441\u043C\u043E\u0442\u0440\u0430"},
      {"PreviewForm_Close_Caption", u"\u0417\u0430\u043A\u0440\u044B\u0442\u044C"},
  };
  // The same shared object as in the test above, again read without being changed, so the two
  // tests can run in either order.
  TGridLibLanguageConsts* consts = GetGridLibLanguageConsts();
  for (const Case& c : cases) {
    // The property functions take the library's own String, while the table holds narrow names.
    const String name = Utf8ToString(c.property);
    // Ends the test at an unknown name. A property renamed in the class without its row in the
    // table is found here, before its text is compared.
    ASSERT_TRUE(GetPropInfo(consts, name)) << c.property;
    // Compared as numbers for the same reason as above: a Latin letter in a Cyrillic word looks
    // right on screen but has another code.
    EXPECT_EQ(CodePoints(GetStrProp(consts, name)), CodePoints(c.text)) << c.property;
  }
}

// Walks over the published properties instead of a list of names, so a constant that appears in
// neither table is still checked for a text. The tables pin the wording, and this test pins the
// set.
TEST(GridLibLanguageConstsTest, EveryConstantIsPublishedAndOnlyTheMemoCaptionIsEmpty) {
  TGridLibLanguageConsts* consts = GetGridLibLanguageConsts();
  // Counts the texts seen, because a loop over the published properties cannot notice one that is
  // no longer published.
  int strings = 0;
  for (const TPropInfo* info : GetPropList(consts)) {
    // Other kinds of properties are passed over, since they hold no text. Both string kinds are
    // accepted, so the declared string type of a constant does not decide whether it is checked.
    if (info->Kind() != tkUString && info->Kind() != tkString) continue;
    // Name comes from the component base class. It identifies the object and is not a text of the
    // language, so it must be skipped before the count goes up.
    if (info->Name == u"Name") continue;
    ++strings;
    // The exception works in both directions: this caption must be empty, and a text given to it
    // fails just as an empty text elsewhere does.
    if (info->Name == u"MemoEditWin_Caption")
      EXPECT_TRUE(GetStrProp(consts, info).empty());
    else
      EXPECT_FALSE(GetStrProp(consts, info).empty()) << StringToUtf8(info->Name);
  }
  // The exact number of published texts, with the empty memo caption included and Name left out.
  // Adding or removing a constant means changing this number too. A constant declared without
  // being published would leave the count short, and language files could not reach it.
  EXPECT_EQ(strings, 303);
}

// What the grid library shows is Russian: every text holds a Cyrillic letter, but the language's own
// name, which nothing shows, the memo caption left empty and the "OK" of the buttons.
TEST(GridLibLanguageConstsTest, EveryShownTextIsRussian) {
  TGridLibLanguageConsts* consts = GetGridLibLanguageConsts();
  for (const TPropInfo* info : GetPropList(consts)) {
    if (info->Kind() != tkUString && info->Kind() != tkString) continue;
    // Language is passed over by its property name, because its value is the English word Russian
    // and would fail the test for Cyrillic letters.
    if (info->Name == u"Name" || info->Name == u"Language") continue;
    const String text = GetStrProp(consts, info);
    // Empty texts are left to the test above. The other exception goes by value, so a property
    // whose whole text is "OK" passes whatever it is called.
    if (text.empty() || text == u"OK") continue;
    // One letter between U+0400 and U+04FF is enough. Mixed texts that keep a Latin word, such as
    // ESC, Null or VCLDBIF, therefore pass, while a text left entirely in English fails and is
    // printed with its property name.
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](Char c) { return c >= 0x0400 && c <= 0x04FF; }))
        << StringToUtf8(info->Name) << ": " << StringToUtf8(text);
  }
}

// A language folder with files written by the test, and a manager and constants object of its own.
class LanguageManagerTest : public ::testing::Test {
 protected:
  // Prepares the folder, the manager and the constants before a test writes its language file. The
  // manager gets the folder first, so the tests can call LoadListOfAvailableLanguages as soon as
  // their files are in place.
  void SetUp() override {
    InitTestApplication();
    // The name of the running test is part of the folder name, which keeps the files of one test
    // out of the language list of another. The name comes from the running test itself, so a new
    // test needs no folder name of its own.
    dir_ = std::filesystem::temp_directory_path() /
           ("kiv-lang-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Accepts a folder that is already there, so one left behind by an interrupted run does not
    // stop the test.
    std::filesystem::create_directories(dir_);
    manager_.SetResourceFolderPath(Utf8ToString(dir_.string()));
    // A separate constants object, because the tests overwrite its texts and the built-in ones in
    // the shared object are compared elsewhere. It has no owner component, which leaves the
    // unique_ptr as the one that frees it.
    consts_ = std::make_unique<TGridLibLanguageConsts>(nullptr);
    // Collects the messages that reach the application's exception handler. An unknown property is
    // reported this way while the switch of language carries on, so a test has to look at
    // reported_ and cannot wait for an exception.
    Application->OnException = [this](TObject*, Exception* e) { reported_.push_back(e->Message()); };
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture. It must be removed before the fixture is
    // destroyed, or an exception reported later would write into a dead object.
    Application->OnException = nullptr;
    // Removes the language files together with the folder, so that nothing is left in the
    // temporary directory.
    std::filesystem::remove_all(dir_);
  }
  // Binary mode writes the bytes as given, without changing line ends on Windows, so escaped UTF-8
  // arrives unaltered. The stream is a temporary that is closed at the end of the statement, and
  // the file is complete when the manager opens it.
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Holds the files of one test and is deleted with them in TearDown.
  std::filesystem::path dir_;
  // A manager for each test, so the language list and the active language start afresh and nothing
  // carries over from the test before.
  TLanguageResourceManagerEh manager_;
  // Filled in SetUp. The tests lend the plain pointer to the manager and keep the ownership here.
  std::unique_ptr<TGridLibLanguageConsts> consts_;
  // Messages in the order they were reported. Empty after a switch of language means that the file
  // was read without a complaint.
  std::vector<String> reported_;
};

// Goes the whole way: write a file, let the manager find it, register the object, switch the
// language. The object has to be registered before the switch, because it is the switch that
// applies the file to the registered objects.
TEST_F(LanguageManagerTest, LanguageFileOverridesTheTextsItNames) {
  // The name consists of the base name given at registration, the language abbreviation and the
  // extension dfm. The content is a form in text format whose properties are named like the
  // constants; just two of them are given.
  WriteFile("GridLibLangConsts.ENU.dfm",
            "object GridLibLanguageConsts: TGridLibLanguageConsts\n"
            "  OKButtonEh = 'Okay'\n"
            "  CancelButtonEh = 'Cancel'\n"
            "end\n");
  // Fills the list from the files in the folder, so the file must have been written by now.
  manager_.LoadListOfAvailableLanguages(u"GridLibLangConsts");
  // The list's text ends each item with a line break, so this equality means exactly one language,
  // with no extra entry. It is an assertion because the switch below needs ENU in the list.
  ASSERT_EQ(manager_.GetLanguageList()->GetText(), u"ENU\r\n");
  // Ties the object to its class name and to the base name of its files. RUS matches the Russian
  // texts it is built with.
  manager_.AddLocalizableObject(consts_.get(), u"TGridLibLanguageConsts", u"GridLibLangConsts", u"RUS");

  manager_.SetActiveLanguageAbbr(u"ENU");

  EXPECT_EQ(consts_->GetOKButtonEh(), u"Okay");
  EXPECT_EQ(consts_->GetCancelButtonEh(), u"Cancel");
  // A text that the file does not name keeps its built-in Russian wording, so a partial
  // translation gives a mixture and not empty captions.
  EXPECT_EQ(consts_->GetTodayEh(), u"\u0421\u0435\u0433\u043E\u0434\u043D\u044F");
  EXPECT_TRUE(reported_.empty());
}

// The unknown property stands between two known ones. The text after it is the important one: it
// shows that reading goes on behind the unknown name instead of giving up on the rest of the file.
TEST_F(LanguageManagerTest, UnknownPropertyIsReportedOnceAndTheOthersApply) {
  // The last text is given as UTF-8 bytes without a byte order mark, so the test also covers how
  // the file is decoded. A hexadecimal escape runs on as long as hexadecimal digits follow; here
  // each one ends at a backslash or at the exclamation mark. A letter from a to f in that place
  // would be swallowed by the escape.
  WriteFile("GridLibLangConsts.ENU.dfm",
            "object GridLibLanguageConsts: TGridLibLanguageConsts\n"
            "  OKButtonEh = 'Okay'\n"
            "  NoSuchTextEh = 'x'\n"
            "  CancelButtonEh = '\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0!'\n"
            "end\n");
  manager_.LoadListOfAvailableLanguages(u"GridLibLangConsts");
  manager_.AddLocalizableObject(consts_.get(), u"TGridLibLanguageConsts", u"GridLibLangConsts", u"RUS");

  manager_.SetActiveLanguageAbbr(u"ENU");

  // Exactly one report, and an assertion because the next line reads the first element, which
  // would not exist if nothing had been reported.
  ASSERT_EQ(reported_.size(), 1u);
  // Looks for the property name only, which leaves the wording of the message around it free to
  // change.
  EXPECT_NE(reported_[0].find(u"NoSuchTextEh"), String::npos);
  EXPECT_EQ(consts_->GetOKButtonEh(), u"Okay");
  // The exclamation mark is what tells this text from the built-in one, which has the same
  // letters. Without it the check would pass even if the file had not been applied.
  EXPECT_EQ(consts_->GetCancelButtonEh(), u"\u041E\u0442\u043C\u0435\u043D\u0430!");
}

// A language can be in the list while its file is absent. The switch then leaves the texts alone
// and reports to the listeners all the same, since they may have more to update than the object
// without a file.
TEST_F(LanguageManagerTest, MissingFileKeepsTextsAndStillNotifies) {
  // A component that also implements the notification interface and does nothing but count the
  // calls. It has no owner and lives on the stack of the test.
  class TListener : public TComponent, public ILanguageResourceLoadNotificationConsumer {
   public:
    TListener() : TComponent(nullptr) {}
    void ResourceLanguageChanged() override { ++calls; }
    int calls = 0;
  } listener;
  // Put into the list by hand, with no file written. Without this entry the switch would be
  // refused as unsupported before a file was looked for.
  manager_.GetLanguageList()->Add(u"DEU");
  manager_.AddLocalizableObject(consts_.get(), u"TGridLibLanguageConsts", u"GridLibLangConsts", u"RUS");
  manager_.AddChangeNotifyConsumer(&listener, u"RUS");
  // Read before the switch, so the check does not depend on the wording of the built-in text.
  const String before = consts_->GetOKButtonEh();

  manager_.SetActiveLanguageAbbr(u"DEU");
  // Choosing the active language again is no change, so the listener must not hear of it: two
  // calls, one notification.
  manager_.SetActiveLanguageAbbr(u"DEU");

  EXPECT_EQ(consts_->GetOKButtonEh(), before);
  EXPECT_EQ(listener.calls, 1);
  // The listener is destroyed at the end of this test, before the manager, which is a member of
  // the fixture. It is taken off the list here so that the manager keeps no pointer to it.
  manager_.DeleteChangeNotifyConsumer(&listener);
}

// Three failures that reach the caller as exceptions, in contrast to an unknown property, which
// goes to the application's handler. No language is listed and no file is written in this test.
TEST_F(LanguageManagerTest, UnsupportedLanguageAndBadStreamRaise) {
  // Caught by hand because the exact message is checked as well as the type.
  try {
    manager_.SetActiveLanguageAbbr(u"XYZ");
    // Reached only if nothing was thrown. It records the failure and returns from the test, and
    // the handler below does not intercept it.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Language \"XYZ\" is not supported");
  }
  // Asking directly for the resource of an object raises when there is no file for it, while
  // switching the language in the test above passes over a missing file without an exception.
  EXPECT_THROW(manager_.ReadComponentExternalResource(consts_.get(), u"GridLibLangConsts"), Exception);
  // Plain text that does not begin like a form, so the reader must refuse it rather than leave the
  // object half read.
  TStringStream garbage(u"not a form");
  try {
    manager_.ReadComponentFromStream(consts_.get(), &garbage);
    FAIL();
  } catch (const Exception& e) {
    // The message is compared in full, so a change of its wording has to be made here too.
    EXPECT_EQ(e.Message(), u"Invalid stream format.");
  }
}

// The order of choice is the language itself, then one with the same primary language, then
// English. The list grows from step to step, so the checks depend on the order in which the
// languages are added.
TEST_F(LanguageManagerTest, AutoselectFallsBackToPrimaryLanguageThenEnglish) {
  // The manager's own list, not a copy, so what is added here takes part in the choice at once. No
  // files are needed, since choosing a language loads nothing in this test.
  TStringList* list = manager_.GetLanguageList();
  // 0x0419 is the Windows identifier of Russian. With an empty list there is nothing to fall back
  // to, and the answer is an empty text rather than an exception.
  EXPECT_EQ(manager_.AutoselectLanguage(0x0419), u"");
  list->Add(u"ENU");
  // Russian is not in the list, and no language shares its primary identifier, so the choice ends
  // at English.
  EXPECT_EQ(manager_.AutoselectLanguage(0x0419), u"ENU");
  // English (United Kingdom) is missing, English (United States) shares its primary language.
  EXPECT_EQ(manager_.AutoselectLanguage(0x0809), u"ENU");
  list->Add(u"RUS");
  // The exact match now wins, although ENU comes first in the list. The position in the list does
  // not decide.
  EXPECT_EQ(manager_.AutoselectLanguage(0x0419), u"RUS");
  EXPECT_EQ(manager_.AutoselectLanguage(), u"RUS");
}

}  // namespace
