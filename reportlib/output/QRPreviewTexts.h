// The texts the report preview windows show their user: the program speaks Russian, so the library's
// message table is Russian too, in one place for the standard preview and the document viewer.
#pragma once

#include "platform/rtl/Types.h"

namespace qrtexts {

// Window captions; a report's title follows the preview's caption.
inline constexpr const Char* PreviewCaption = u"Просмотр отчёта";
inline constexpr const Char* PreviewCaptionBeforeTitle = u"Просмотр отчёта: ";
inline constexpr const Char* SearchCaption = u"Поиск текста";

// The side panel.
inline constexpr const Char* ThumbnailsTab = u"Страницы";
inline constexpr const Char* SearchResultsTab = u"Найдено";
inline constexpr const Char* SearchTextGroup = u"Искомый текст";
inline constexpr const Char* NoMatchingText = u"Текст не найден";

// Tool buttons: captions and hints.
inline constexpr const Char* ZoomFitCaption = u"По размеру";
inline constexpr const Char* ZoomFitHint = u"Страница целиком";
inline constexpr const Char* ZoomToWidthCaption = u"По ширине";
inline constexpr const Char* ZoomToWidthHint = u"Страница во всю ширину окна";
inline constexpr const Char* Zoom100Hint = u"Натуральная величина";
inline constexpr const Char* ZoomPickCaption = u"Масштаб";
inline constexpr const Char* ZoomPickHint = u"Выбрать масштаб";
inline constexpr const Char* FirstPageHint = u"Первая страница";
inline constexpr const Char* PreviousPageHint = u"Предыдущая страница";
inline constexpr const Char* NextPageHint = u"Следующая страница";
inline constexpr const Char* LastPageHint = u"Последняя страница";
inline constexpr const Char* GotoPageCaption = u"Страница…";
inline constexpr const Char* GotoPageHint = u"Перейти к странице";
inline constexpr const Char* FindCaption = u"Найти";
inline constexpr const Char* FindHint = u"Найти текст в отчёте";
inline constexpr const Char* CopyCaption = u"Копировать";
inline constexpr const Char* CopyHint = u"Копировать страницу в буфер обмена";
inline constexpr const Char* PrintSetupCaption = u"Принтер";
inline constexpr const Char* PrintSetupHint = u"Настройка принтера";
inline constexpr const Char* PrintCaption = u"Печать";
inline constexpr const Char* PrintHint = u"Напечатать отчёт";
inline constexpr const Char* LoadCaption = u"Открыть";
inline constexpr const Char* LoadHint = u"Открыть сохранённый отчёт";
inline constexpr const Char* SaveCaption = u"Сохранить";
inline constexpr const Char* SaveHint = u"Сохранить отчёт в файл";
inline constexpr const Char* CancelCaption = u"Прервать";
inline constexpr const Char* CancelHint = u"Прервать построение отчёта";
inline constexpr const Char* CloseCaption = u"&Закрыть";
inline constexpr const Char* CloseHint = u"Закрыть просмотр";

// The status bar: "Страница 3 из 5", "Масштаб 121%".
inline constexpr const Char* PageWord = u"Страница";
inline constexpr const Char* OfWord = u"из";
inline constexpr const Char* ZoomWord = u"Масштаб";

// The go-to question: its caption holds the page count.
inline constexpr const Char* GotoPageQuestion = u"Выберите страницу от 1 до %d";
inline constexpr const Char* GotoPagePrompt = u"Номер страницы";

// The search dialog.
inline constexpr const Char* SearchTextLabel = u"Искомый текст";
inline constexpr const Char* MatchCase = u"С учётом регистра";
inline constexpr const Char* SearchButton = u"Найти";
inline constexpr const Char* CancelButton = u"Отмена";

// Files and refusals.
inline constexpr const Char* SaveReportTitle = u"Сохранить отчёт";
inline constexpr const Char* LoadReportTitle = u"Открыть отчёт";
inline constexpr const Char* SavedReportFilter = u"Сохранённый отчёт (*.QRP)|*.QRP";
inline constexpr const Char* DocumentFilter = u"Документ отчёта (*.xml, *.qrx)|*.xml;*.qrx";
inline constexpr const Char* FileInUse =
    u"Файл открыт другой программой или доступен только для чтения: отчёт не сохранён. Закройте файл "
    u"или выберите другое имя.";
inline constexpr const Char* FileMissing = u"Файл не найден.";
inline constexpr const Char* StillExecuting = u"Отчёт ещё строится: дождитесь конца или нажмите «Прервать».";

}  // namespace qrtexts
