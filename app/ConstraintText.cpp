// The one table of the database's named rules and what the user is told to do about each.
#include "app/ConstraintText.h"

namespace {

struct TConstraintText {
  const Char* Name;
  const Char* Text;
};

const TConstraintText kConstraintTexts[] = {
    {u"app_spec_cnt_positive", u"Количество в строке заявки должно быть больше нуля: введите количество."},
    {u"app_spec_price_not_negative", u"Цена в строке заявки не может быть отрицательной: исправьте цену."},
    {u"app_spec_done_within_cnt",
     u"Изготовлено по строке заявки не может быть меньше нуля или больше её количества: проверьте "
     u"количество; "
     u"изготовленное сверх заявки оформляется отдельной строкой."},
    {u"app_spec_ship_shipped_not_negative",
     u"Отгружено по заявке не может быть меньше нуля: проверьте количество отгрузки."},
    {u"tp_operation_done_within_cnt",
     u"Выполнено по операции маршрута не может быть меньше нуля или больше количества строки заявки: "
     u"проверьте количество в записи журнала смен."},
    {u"stock_count_not_negative",
     u"На складе не хватает ТМЦ: остаток не может стать меньше нуля. Проверьте количество и остаток склада."},
    {u"stock_reserve_not_negative",
     u"Резерв не может стать меньше нуля: обновите список и проверьте количество."},
    {u"stock_reserve_within_count",
     u"Резерв не может быть больше остатка на складе: проверьте количество и свободный остаток."},
    {u"spec_in_cnt_positive",
     u"Количество в строке приходного ордера должно быть больше нуля: введите количество."},
    {u"spec_in_price_not_negative",
     u"Цена в строке приходного ордера не может быть отрицательной: исправьте цену."},
    {u"spec_out_cnt_positive", u"Количество в строке отпуска должно быть больше нуля: введите количество."},
    {u"spec_out_price_not_negative", u"Цена в строке отпуска не может быть отрицательной: исправьте цену."},
    {u"spec_out_held_within_cnt",
     u"Строка отпуска не может держать в резерве меньше нуля или больше своего количества: обновите список."},
    {u"spec_out_hold_qty_positive",
     u"Строка отпуска не может держать в резерве строки остатка ноль или меньше: обновите список."},
    {u"spec_out_hold_one_per_row",
     u"Строка отпуска уже держит резерв в этой строке остатка: обновите список и повторите."},
    {u"stock_reserve_as_held",
     u"Резерв склада разошёлся бы с тем, что держат строки отпуска и отгрузки: ничего не записано. Обновите "
     u"список и повторите."},
    {u"purchase_spec_cnt_positive",
     u"Количество в строке закупки должно быть больше нуля: введите количество."},
    {u"purchase_spec_cnt_need_not_negative",
     u"Потребность в строке закупки не может быть отрицательной: исправьте количество."},
    {u"purchase_spec_price_not_negative",
     u"Цена в строке закупки не может быть отрицательной: исправьте цену."},
    {u"smena_write_off",
     u"Запись журнала смен не сохранена: на складе не хватает ТМЦ для списания, резерв строки заявки уже "
     u"списан, а свободного остатка нет."},
    {u"smena_write_off_qty_positive",
     u"Списанное по записи журнала смен количество должно быть больше нуля."},
    {u"smena_surplus_qty_positive",
     u"Количество, засчитанное записью журнала смен на строку излишка, должно быть больше нуля."},
    {u"smena_surplus_once",
     u"Запись журнала смен уже засчитала изделия на эту строку излишка: второй раз её не засчитать."},
    {u"smena_brak_within_kol_vo",
     u"Брак не может быть меньше нуля или больше количества в записи журнала смен: исправьте брак или "
     u"количество."},
    {u"smena_time_not_negative",
     u"Время в записи журнала смен не может быть меньше нуля: укажите часы от 0 до 24."},
    {u"fatigue_cnt_not_negative",
     u"Часы почасовых работ не могут быть меньше нуля: укажите часы от 0 до 24."},
    {u"operation_type_id_check",
     u"Номер операции должен быть меньше 7777: оставьте номер пустым, его присвоит база данных."},
    {u"operation_id_check",
     u"Номер операции техпроцесса должен быть не меньше 10000: оставьте номер пустым, его присвоит база "
     u"данных."},
    {u"operation_number_once",
     u"В техпроцессе уже есть операция с этим номером по порядку: выберите другой номер."},
    {u"hourly_kind_id_check", u"Номер вида почасовых работ должен быть от 7777 до 9999: исправьте номер."},
    {u"users_s_name_key", u"Пользователь с таким логином уже есть: выберите другой логин."},
    {u"h_tabel_month_row",
     u"Строка табеля этого работника за месяц уже есть: обновите табель и исправьте её."},
    {u"spec_out_keep_accepted",
     u"Строка отпуска уже принята складом или отгружена: изменить или удалить её нельзя. Обновите список."},
    {u"stock_in_keep_warehouse",
     u"В приходном ордере есть принятые строки: склад не изменён. Для другого склада оформите новый ордер."},
    {u"purchase_spec_request_open",
     u"Заявка на закупку уже закрыта для редактирования: строка не записана. Оформите новую заявку."},
    {u"purchase_doc_close_when_ready",
     u"В заявке на закупку появилась строка в оформлении: заявка не закрыта. Отметьте строки готовыми и "
     u"закройте окно снова."},
    {u"spec_out_shipment_open",
     u"Заявка на отгрузку уже отгружена: строка не записана. Оформите новую заявку на отгрузку."},
    {u"stock_out_ship_when_shipped",
     u"В заявке на отгрузку появилась неотгруженная строка: заявка не отмечена отгруженной. Обновите "
     u"список."},
};

}  // namespace

String ConstraintRefusalText(const String& constraintName) {
  for (const TConstraintText& c : kConstraintTexts)
    if (constraintName == c.Name) return c.Text;
  return String();
}

String QuotedAfter(const String& text, const String& mark, bool last) {
  const size_t at = last ? text.rfind(mark) : text.find(mark);
  if (at == String::npos) return String();
  const size_t from = at + mark.size();
  const size_t to = text.find(u'"', from);
  return to == String::npos ? String() : text.substr(from, to - from);
}

String RefusedConstraintName(const String& serverText) { return QuotedAfter(serverText, u"constraint \""); }
