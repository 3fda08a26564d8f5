// The one table of the database's named rules and what the user is told to do about each.
#include "app/ConstraintText.h"

#include <string_view>

namespace {

// Turns the name of a database rule into the Russian sentence the user reads, and cuts that name
// out of the server's message. The work runs in two steps: RefusedConstraintName has QuotedAfter
// pick the quoted name from the text, and ConstraintRefusalText then looks it up, first whole and
// then, for a name ending in _finite, through the caption of its column. The constant tables share
// this pair of pointers and are only read, so the functions keep no state between calls. Empty
// text stands for "not found" throughout, which lets the two steps be chained without a check in
// between.
struct TConstraintText {
  // The key, whose meaning depends on the table: a full rule name in kConstraintTexts,
  // <table>_<column> in kColumnCaptions, and only the ending, without its leading underscore, in
  // kColumnWords.
  const Char* Name;
  // A whole sentence in kConstraintTexts, but a bare field caption in the two column tables, where
  // ConstraintRefusalText adds the quotes and the rest of the sentence.
  const Char* Text;
};

// Each name must match the database's spelling exactly, case included. A rule renamed on one side
// only raises no error: the lookup comes back empty and DatabaseRefusalText falls back to more
// general wording, or to no text at all for a unique key (state 23505) whose server message has no
// Cyrillic. The scan stops at the first match, so a second entry with the same name would never be
// reached.
const TConstraintText kConstraintTexts[] = {
    {u"app_spec_cnt_positive", u"Количество в строке заявки должно быть больше нуля: введите количество."},
    {u"app_spec_price_not_negative", u"Цена в строке заявки не может быть отрицательной: исправьте цену."},
    {u"app_spec_done_within_cnt",
     u"Изготовлено по строке заявки не может быть меньше нуля или больше её количества: проверьте "
     u"количество; "
     u"изготовленное сверх заявки оформляется отдельной строкой."},
    {u"app_spec_accept_stock_code",
     u"Отметка оприходования строки заявки может быть только «не отмечена», «отмечена» или «оприходована»: "
     u"обновите список."},
    {u"app_spec_state_known",
     u"Состояние строки заявки бывает только от «Оформление» до «Отгружено»: ничего не записано."},
    {u"app_doc_state_code",
     u"Состояние заявки бывает только «Оформление» или «Отгружено»: ничего не записано."},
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
    {u"stock_only_by_document",
     u"Остатки склада меняются только документом: приходом, перемещением, отпуском, отгрузкой, "
     u"оприходованием или списанием. Изменение не записано."},
    {u"stock_transfer_cnt_positive",
     u"Количество для перемещения должно быть больше нуля: введите количество."},
    {u"spec_in_cnt_positive",
     u"Количество в строке приходного ордера должно быть больше нуля: введите количество."},
    {u"spec_in_price_not_negative",
     u"Цена в строке приходного ордера не может быть отрицательной: исправьте цену."},
    {u"spec_out_cnt_positive", u"Количество в строке отпуска должно быть больше нуля: введите количество."},
    {u"spec_out_price_not_negative", u"Цена в строке отпуска не может быть отрицательной: исправьте цену."},
    {u"spec_out_so_state_known",
     u"Строка отгрузки бывает только в состоянии «Отгрузка» или «Отгружено»: ничего не записано."},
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

// The numeric columns as their screens and boxes name them, by <table>_<column>: each has a check named
// <table>_<column>_finite refusing NaN and the infinities (db/schema/89-numbers.sql).
const TConstraintText kColumnCaptions[] = {
    {u"fatigue_id_nom", u"Изделие"},
    {u"fatigue_price", u"Цена"},
    {u"hourly_kind_price", u"Цена"},
    {u"izdel_id", u"Изделие"},
    {u"izdel_id_class_item", u"Классификатор"},
    {u"norm_price", u"Цена"},
    {u"smena_cena", u"Цена"},
    {u"smena_f_gds_qty_use", u"Расход"},
    {u"smena_i_id", u"Изделие"},
    {u"smena_id_cons_use", u"Партия"},
    {u"smena_id_gds_use", u"ТМЦ"},
    {u"smena_kol_vo", u"Кол-во"},
    {u"smena_prize", u"Премия"},
    {u"smena_gds_use_f_qty_use", u"Расход"},
    {u"smena_gds_use_id_cons_use", u"Партия"},
    {u"smena_gds_use_id_gds_use", u"ТМЦ"},
    {u"smena_surplus_qty", u"Кол-во"},
    {u"smena_write_off_id_item", u"ТМЦ"},
    {u"smena_write_off_qty", u"Кол-во"},
    {u"roles_id", u"Номер роли"},
    {u"users_id", u"Номер пользователя"},
    {u"item_id", u"Номер классификатора"},
    {u"person_id_role", u"Роль"},
    {u"department_type", u"Тип склада"},
    {u"inventory_items_cost_price", u"Себестоимость"},
    {u"inventory_items_id", u"Номер ТМЦ"},
    {u"inventory_items_id_msm", u"Ед. изм."},
    {u"inventory_items_massa", u"Расх. МТР"},
    {u"inventory_items_massa_kg", u"Масса"},
    {u"inventory_items_ral_cons", u"Расх. краски"},
    {u"inventory_items_thick", u"Толщина (мм)"},
    {u"inventory_items_width", u"Длина (мм)"},
    {u"msm_id", u"Номер единицы измерения"},
    {u"app_doc_id_app_doc", u"Заявка"},
    {u"app_doc_id_app_spec", u"Строка заявки"},
    {u"app_doc_m_id", u"Мастер"},
    {u"app_spec_cnt", u"Кол-во"},
    {u"app_spec_cost_price", u"Себестоимость"},
    {u"app_spec_done", u"Готово"},
    {u"app_spec_gds_price", u"МТР"},
    {u"app_spec_id_gds", u"Заготовка"},
    {u"app_spec_id_ii", u"Изделие"},
    {u"app_spec_id_ral", u"Цвет"},
    {u"app_spec_job_price", u"Работа"},
    {u"app_spec_price", u"Цена"},
    {u"app_spec_state", u"Статус"},
    {u"app_spec_ship_cnt", u"Кол-во"},
    {u"app_spec_ship_id_ii", u"Изделие"},
    {u"app_spec_ship_id_ral", u"Цвет"},
    {u"app_spec_ship_shipped", u"Отгружено"},
    {u"operation_f_qty_from", u"Норма расхода"},
    {u"operation_id_gds_from", u"Исходный ТМЦ"},
    {u"operation_id_gds_to", u"Получаемый ТМЦ"},
    {u"operation_id_inventory_items", u"Изделие"},
    {u"operation_id_proc_tech", u"Техпроцесс"},
    {u"operation_id_state", u"Состояние"},
    {u"operation_price", u"Цена"},
    {u"operation_state_id", u"Номер состояния"},
    {u"proc_tech_id", u"Номер техпроцесса"},
    {u"proc_tech_id_gds", u"Заготовка"},
    {u"proc_tech_id_inventory_items", u"Изделие"},
    {u"tp_operation_cnt", u"Кол-во"},
    {u"tp_operation_done", u"Выполнено"},
    {u"tp_operation_tp_id", u"Техпроцесс"},
    {u"purchase_spec_cnt", u"Кол-во"},
    {u"purchase_spec_cnt_need", u"Потребность"},
    {u"purchase_spec_gds_price", u"Цена"},
    {u"purchase_spec_id_gds", u"ТМЦ"},
    {u"purchase_spec_id_item", u"ТМЦ"},
    {u"purchase_spec_state", u"Статус"},
    {u"spec_in_cnt_gds", u"Кол-во"},
    {u"spec_in_id_gds", u"ТМЦ"},
    {u"spec_in_id_msm", u"Ед. изм."},
    {u"spec_in_nds", u"НДС"},
    {u"spec_in_price", u"Цена"},
    {u"spec_out_cnt_gds", u"Кол-во"},
    {u"spec_out_held", u"В резерве"},
    {u"spec_out_id_app_spec", u"Строка заявки"},
    {u"spec_out_id_gds", u"ТМЦ"},
    {u"spec_out_id_ral", u"Цвет"},
    {u"spec_out_price", u"Цена"},
    {u"spec_out_hold_qty", u"В резерве"},
    {u"stk_move_all_cnt", u"Остаток"},
    {u"stk_move_cnt", u"Кол-во"},
    {u"stk_move_id_ii", u"ТМЦ"},
    {u"stock_count", u"На складе"},
    {u"stock_gds_price", u"МТР"},
    {u"stock_id_app_doc", u"Заявка"},
    {u"stock_id_app_spec", u"Строка заявки"},
    {u"stock_id_ii", u"ТМЦ"},
    {u"stock_id_ral", u"Цвет"},
    {u"stock_job_price", u"Работа"},
    {u"stock_price", u"Цена"},
    {u"stock_ral_price", u"Краска"},
    {u"stock_reserve", u"Резерв"},
    {u"stock_in_id_jur_pers", u"Контрагент"},
};

// A column with no caption of its own is named by the last word of its name, as the screens name such
// columns; an unknown word names no field.
const TConstraintText kColumnWords[] = {
    {u"price", u"Цена"},     {u"cena", u"Цена"},     {u"cnt", u"Кол-во"},  {u"count", u"Кол-во"},
    {u"qty", u"Кол-во"},     {u"kol_vo", u"Кол-во"}, {u"done", u"Готово"}, {u"reserve", u"Резерв"},
    {u"held", u"В резерве"}, {u"massa", u"Масса"},   {u"nds", u"НДС"},     {u"sum", u"Сумма"},
};

// Takes the <table>_<column> part of a rule's name, already without _finite. The table and the
// column are not told apart here, since both lookups work on the joined text.
String NumberColumnCaption(const String& column) {
  // Whole names go first because they may differ from what the ending alone would give:
  // stock_count is "На складе" here, while its ending "count" would make it "Кол-во", and
  // inventory_items_massa is "Расх. МТР" rather than "Масса".
  for (const TConstraintText& c : kColumnCaptions)
    if (column == c.Name) return c.Text;
  // The underscore put before the word makes it match only as a complete last part: a column
  // ending in _discount does not pass for "count". It also allows an ending that itself holds an
  // underscore, such as kol_vo. No name can end in two of these words at once, so their order does
  // not matter.
  for (const TConstraintText& w : kColumnWords)
    if (column.ends_with(u"_" + String(w.Name))) return w.Text;
  // The caller reads this as a column without a caption and speaks of "Одно из полей" instead.
  return String();
}

}  // namespace

// Goes from the particular to the general: a sentence written for this very rule, then the common
// one for _finite checks, then empty text. An empty name, which RefusedConstraintName gives when
// it finds none, matches nothing and comes back empty too.
String ConstraintRefusalText(const String& constraintName) {
  // Searched before the ending is looked at, so an entry added for a particular _finite rule would
  // take precedence over the common sentence.
  for (const TConstraintText& c : kConstraintTexts)
    if (constraintName == c.Name) return c.Text;
  const std::u16string_view finite = u"_finite";
  // The strict comparison leaves out a name that is nothing but "_finite", which would have no
  // column part to look up.
  if (constraintName.size() > finite.size() && constraintName.ends_with(finite)) {
    // Drops the seven characters of the ending: app_spec_cnt_finite has 19, so the first 12,
    // app_spec_cnt, are looked up and give "Кол-во".
    const String caption =
        NumberColumnCaption(constraintName.substr(0, constraintName.size() - finite.size()));
    // The brackets around the choice matter: + binds tighter than ?:, so without them the
    // explanation would be joined to the named field only, and "Одно из полей" would stand alone.
    // With the caption "Кол-во" the sentence begins "Поле «Кол-во»: здесь нужно число".
    return (caption.empty() ? String(u"Одно из полей") : u"Поле «" + caption + u"»") +
           u": здесь нужно число, а записать пытались «не число» или бесконечность. Ничего не записано: "
           u"исправьте значение.";
  }
  // Not a failure: DatabaseRefusalText takes empty text as the signal to go on and word the
  // refusal by its SQLSTATE.
  return String();
}

// The mark has to end with the opening quote, because the name is taken from the character right
// after it. For the text constraint "a_b" and the mark constraint " the mark is found at 0, the
// name starts at 12, the closing quote is at 15, and the three characters a_b are returned.
String QuotedAfter(const String& text, const String& mark, bool last) {
  // The last occurrence serves messages that name several tables: when a delete breaks a foreign
  // key, PostgreSQL names the row's own table first and the one still referring to it later, and
  // EditGuard's ReferringTable needs the latter.
  const size_t at = last ? text.rfind(mark) : text.find(mark);
  // Must come before the addition below: npos plus the mark's length would wrap round to a small
  // offset, and some unrelated piece of the message would be returned as a name.
  if (at == String::npos) return String();
  const size_t from = at + mark.size();
  // Searched from the name's first character, so the opening quote inside the mark is not taken
  // for the closing one.
  const size_t to = text.find(u'"', from);
  // A name cut off before its closing quote is dropped whole rather than returned in part, since a
  // partial name could be mistaken for another.
  return to == String::npos ? String() : text.substr(from, to - from);
}

// Relies on the server's English wording, where check, unique and foreign key refusals alike put
// the word constraint right before the quoted name. Starting the mark with that word passes over a
// table quoted earlier in the same message, as in: new row for relation "app_spec" violates check
// constraint "app_spec_cnt_positive". A rule trigger's message is recognised only if it has the
// same form.
String RefusedConstraintName(const String& serverText) { return QuotedAfter(serverText, u"constraint \""); }
