-- Statement corpus of supply: the needs for bought materials and the purchase requests.
-- Format as in core.sql.

-- TForm59 gds_needed: bought materials still needed by lines not in work [rows]
select sum(as2.cnt*ii.massa) as all_gds_need,
sum(as2.cnt*ii.massa) - coalesce((select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds), 0) as gds_need,
ii2.marka, as2.id_gds, coalesce((select sum(s.count) as sum_cnt from stk_stocks.stock s where s.id_ii = as2.id_gds), 0) as gds_stk
from mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii, cmn_inventory_items.inventory_items ii2
where ii.id=as2.id_ii and ii2.id=as2.id_gds and ii2.id_type = 0 and as2.accept=false
group by ii2.marka, as2.id_gds 

-- TForm60 purchase_doc: purchase requests with their totals [rows]
SELECT distinct pd.*, jp.s_full_caption s_jp_caption, p.s_caption s_person_caption, 
case when pd.state=0 then 'Оформление' when pd.state=1 then 'Закупка' when pd.state=2 then 'Готово' else '' end as s_state,
(select sum(ps.gds_price*ps.cnt) from stk_purchase.purchase_spec ps  where ps.id_purchase_doc = pd.id) as all_price
FROM stk_purchase.purchase_doc pd
left join cmn_contractor.jur_person jp on pd.id_jur_person = jp.id 
left join cmn_contractor.person p on pd.id_person = p.id  
order by d_date desc

-- TForm61 Button1Click: a new purchase request (tomorrow's delivery date)
select stk_purchase.purchase_request_add(4, 13, cast('2024-03-06' as date))

-- TForm61 Button1Click: a changed purchase request (in purchase)
select stk_purchase.purchase_request_edit(2, 4, 13, cast('2024-03-06' as date))

-- TForm60 DBGridEh1Columns2CellButtons0Click: the supplier of a request being drawn up
select stk_purchase.purchase_request_supplier(3, 4)

-- TForm60 Button3Click: a request closed for editing, deleted with its lines (none of them taken into a receipt order)
select stk_purchase.purchase_line_set(6, false, 540.25, 0);
select stk_purchase.purchase_request_supplier(3, 4);
select stk_purchase.purchase_line_ready(6, 0);
select stk_purchase.purchase_request_close(3, '{6}');
select stk_purchase.purchase_request_delete(3)

-- TForm62 purchase_spec: the lines of a request [rows]
SELECT ps.id, id_item as id_ii, ii.marka ii_s_caption, ii.id_msm, 
m.s_identification as msm_s_caption,  cnt, ps.cnt_need, id_purchase_doc, ps.state, ps.gds_price,
case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state
FROM stk_purchase.purchase_spec ps 
left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id
left join cmn_msm.msm m on m.id = ii.id_msm
where ps.id_purchase_doc = 2
order by ii_s_caption, ps.id

-- TForm62 cnt_purchase: lines not ready of a request being drawn up [rows]
select count(*) as cnt from stk_purchase.purchase_spec ps, stk_purchase.purchase_doc pd where ps.state =0 and ps.id_purchase_doc =3 and pd.state =0 and pd.id=ps.id_purchase_doc

-- TForm62 DBGridEh1DblClick: a line priced, its request given a supplier, made ready for purchase
select stk_purchase.purchase_line_set(6, false, 540.25, 0);
select stk_purchase.purchase_request_supplier(3, 4);
select stk_purchase.purchase_line_ready(6, 0)

-- TForm62 DBGridEh1DblClick: a line not ready again
select stk_purchase.purchase_line_set(6, false, 540.25, 0);
select stk_purchase.purchase_request_supplier(3, 4);
select stk_purchase.purchase_line_ready(6, 0);
select stk_purchase.purchase_line_ready(6, 1)

-- TForm62 Button3Click: a line still drawn up deleted
select stk_purchase.purchase_line_delete(6)

-- TForm62 FormCloseQuery: the request closed for editing, its lines as the window showed them
select stk_purchase.purchase_line_set(6, false, 540.25, 0);
select stk_purchase.purchase_request_supplier(3, 4);
select stk_purchase.purchase_line_ready(6, 0);
select stk_purchase.purchase_request_close(3, '{6}')

-- TForm63 cnt_ii: lines of an item in a request [rows]
SELECT count(ps.*) as cnt FROM stk_purchase.purchase_spec ps  where ps.id_gds =5 and ps.id_purchase_doc = 3

-- TForm63 Button5Click: the item picker of purchase lines (bought items and paints) [rows]
select ii.*, (CASE ii.ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom,  m.s_identification,
(select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds
from cmn_inventory_items.inventory_items ii
left join cmn_inventory_items.ii_type it on ii.id_type = it.id
left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id
left join cmn_msm.msm m on m.id = ii.id_msm
left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items
left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds
where (ii.id_type = 3 or ii.id_type = 0) and ii.id<>0 order by ii.marka

-- TForm63 Button1Click: a new purchase line
select stk_purchase.purchase_line_add(3, 8, 10.5, 320)

-- TForm66 Button1Click: a line's quantity, from the 6 shown
select stk_purchase.purchase_line_set(6, true, 8.5, 6)

-- TForm66 Button1Click: a line's price, from the 0 shown
select stk_purchase.purchase_line_set(6, false, 540.25, 0)
