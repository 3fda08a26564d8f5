-- Statement corpus of the warehouses: receipt orders and their lines, finished goods and their
-- posting, movements and the movement log, material needs for issue.
-- Format as in core.sql.

-- TForm37 cnt_order_in: accepted lines of an order [rows]
select count(si.id) as cnt
from stk_stocks.spec_in si
where si.id_stock_in = 1 and si.accept=true

-- TForm37 Button3Click: an order as the list showed it deleted with its lines by the database, not one with an accepted line
select stk_stocks.receipt_order_delete(o, ('2024-03-05')::date, 3, 4) from stk_stocks.receipt_order_save(0, ('2024-03-05')::date, ('0')::text, 3, 4, (NULL)::date, (NULL)::text, (NULL)::integer, (NULL)::integer) o

-- TForm39 department: the raw-material warehouses [rows]
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =2

-- TForm39 Button1Click: a new receipt order, written by the database
select stk_stocks.receipt_order_save(0, ('2024-03-05')::date, ('0123')::text, 3, 4, (NULL)::date, (NULL)::text, (NULL)::integer, (NULL)::integer)

-- TForm39 Button1Click: a changed order header, compared with what the list showed [corrected: the document number keeps its zeros]
select stk_stocks.receipt_order_save(2, ('2024-03-05')::date, ('0123')::text, 4, 4, (si.date_in)::date, (si.id_accomp_doc)::text, (si.id_jur_pers)::integer, (si.id_department)::integer) from stk_stocks.stock_in si where si.id=2

-- TForm38 spec_in: the lines of an order [rows]
select ii.marka, si.*, (si.price*si.cnt_gds) as summa, m.s_identification as msm_caption, (select ps.id_purchase_doc from stk_purchase.purchase_spec ps where si.id_purchase_spec =ps.id),
case when si.accept then 'ok' else 'no' end as plus 
from stk_stocks.spec_in si, cmn_inventory_items.inventory_items ii, cmn_msm.msm m
where si.id_gds = ii.id and si.id_msm = m.id and si.id_stock_in = 2
order by ii.marka, si.id

-- TForm38 cnt_stock: stock rows of a warehouse and item [rows]
select count(id) as cnt from stk_stocks.stock s where id_stock = 4
and s.id_ii = 7

-- TForm38 price_stock: the item's prices and count over all warehouses [rows]
select sum(price) as price, sum(count) as cnt from stk_stocks.stock s where id_ii=7

-- TForm38 Button3Click: a line not accepted deleted as the list showed it, its purchase line back into purchase
select stk_stocks.receipt_line_delete(5, (7)::integer, (20)::numeric, (610)::numeric)

-- TForm38 DBGridEh1DblClick: the line accepted into stock by the database: the stock, its prices, the cost price, the line, its purchase line and request marked
select stk_stocks.receipt_line_accept(5, (7)::integer, (20)::numeric, (610)::numeric)

-- TForm40 Button5Click: the item picker of receipt lines (types other than 1) [rows]
SELECT os.s_caption as s_type, ii.marka, massa, width, ral, ral_cons, thick, ii.id, id_nom,  n.s_caption s_nom, ii.id_type, ii.id_msm, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt, (CASE ral WHEN true THEN '+' END) as s_ral, m.s_identification, n.s_caption, NULL as s_caption_gds, 0::t_id as id_gds, 0.0 as cost_price, ii.massa_kg FROM cmn_inventory_items.inventory_items ii left join cmn_inventory_items.nomenclature n on  ii.id_nom = n.id left join cmn_msm.msm m on ii.id_msm = m.id left join mnf_operation.operation_state os on os.id = ii.id_type where ii.id_type != 1 and ii.id<>0 order by ii.marka

-- TForm40 Button1Click: a line typed by hand
select stk_stocks.receipt_line_save(0, 2, 3, 2, (12.5)::numeric, (295.5)::numeric, (NULL)::integer, (NULL)::numeric, (NULL)::numeric)

-- TForm40 Button1Click: a changed line, compared with what the list showed
select stk_stocks.receipt_line_save(5, 2, 7, 1, (18)::numeric, (600)::numeric, (7)::integer, (20)::numeric, (610)::numeric)

-- TForm65 purchase_spec: purchase lines in purchase [rows]
SELECT ps.id, ps.id_gds as id_ii, ii.marka ii_s_caption, ii.id_msm, 
m.s_identification as msm_s_caption, cnt, id_purchase_doc, ps.state, ps.gds_price,
case when ps.state=0 then 'Оформление' when ps.state=1 then 'Закупка' else 'На складе' end as s_state
FROM stk_purchase.purchase_spec ps 
left join cmn_inventory_items.inventory_items ii on ps.id_gds = ii.id
left join cmn_msm.msm m on m.id = ii.id_msm
where state=1

-- TForm65 Button2Click: a purchase line taken into the order as the list showed it, on stock
select stk_stocks.receipt_line_from_purchase(2, 5, (6)::integer, (30)::numeric, (560)::numeric)

-- TForm50 stock: finished-goods and blanks warehouses [rows]
select s.*, (s.count - s.reserve) as balance, ii.marka as ii_caption, d.s_caption d_caption 
from stk_stocks.stock s, cmn_inventory_items.inventory_items ii, 
cmn_department.department d 
where s.id_ii = ii.id and s.id_stock =d.id and (d."type" =0 or d."type" =1)

-- TForm51 stock_in: finished-goods receipt orders with the producing department [rows]
select si.*, d.s_caption as dep_caption, d1.s_caption as jp_caption
from stk_stocks.stock_in si, cmn_department.department d, cmn_department.department d1  
where si.id_department = d.id and si.id_jur_pers = d1.id and (d."type" =0 or d."type" =1)
order by si.id DESC

-- TForm51 Button3Click: an order without lines deleted
select stk_stocks.receipt_order_delete(4, (select date_in from stk_stocks.stock_in where id=4), 3, 6)

-- TForm54 dep_from: the producing departments [rows]
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =-1

-- TForm54 dep_in: finished-goods and blanks warehouses [rows]
SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =0 or d.type=1

-- TForm54 Button1Click: a new finished-goods receipt order
select stk_stocks.receipt_order_save(0, ('2024-03-05')::date, ('0')::text, 3, 6, (NULL)::date, (NULL)::text, (NULL)::integer, (NULL)::integer)

-- TForm53 app_spec_in: request lines to take into stock [rows]
select as2.*, ii.marka, ii2.marka as ral_s_caption, 
(select max(s.cena)::t_money from accounts_dep.smena s where s.i_id=as2.id_ii and s.id_doc=as2.id_app_doc)*cnt::t_money as job_price_s, 
(as2.job_price + as2.gds_price)::t_money as one_price, case when as2.accept_stock=1 then '+' else '-' end as plus
from mnf_app.app_spec as2, cmn_inventory_items.inventory_items ii, cmn_inventory_items.inventory_items ii2 where as2.state >2 and as2.done >0 and ii.id=as2.id_ii and accept_stock<>2 and ii2.id = as2.id_ral 
order by ii.marka, as2.id

-- TForm53 spec_in: the lines of a finished-goods order [rows]
select ii.marka, si.*, (si.price/si.cnt_gds)::t_money as one_price, m.s_identification as msm_caption, as2.id_app_doc, 
case when si.accept then 'ok' else 'no' end as plus 
from stk_stocks.spec_in si, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_spec as2 
where si.id_gds = ii.id and si.id_msm = m.id and as2.id = si.id_app_spec and si.id_stock_in = 3 order by ii.marka

-- TForm53 stock_price: the product's stock prices [rows]
select price as price,job_price as job_price, gds_price as gds_price, sum(count) as cnt from stk_stocks.stock s where id_ii=12 group by s.price, s.job_price, s.gds_price 

-- TForm53 cnt_stock: stock rows of a warehouse, product and colour [rows]
select count(id) as cnt from stk_stocks.stock s where id_stock = 6
and s.id_ii = 12 and s.id_ral=5

-- TForm53 q_job_price: the piece rates recorded for a product in a request [rows]
select sum(s.cena)::t_money as job_price from accounts_dep.smena s where s.i_id=13 and s.id_doc=2

-- TForm53 DBGridEh1DblClick: a line marked with the labour cost the database computes
select mnf_app.mark_line_posting(4, (1)::integer = 1)::text

-- TForm53 DBGridEh1DblClick: a line unmarked
select mnf_app.mark_line_posting(4, (1)::integer = 1)::text;
select mnf_app.mark_line_posting(4, (0)::integer = 1)::text

-- TForm53 Button3Click: the marked line posted whole by the database: its receipt line, stock, prices and cost price, its shift records accepted with it and their materials written off
select mnf_app.mark_line_posting(4, (1)::integer = 1)::text;
select stk_stocks.post_line(4, 4)

-- TForm73 Stock: the departments as target warehouses [rows]
select * from cmn_department.department d

-- TForm73 balance: the target's free balance of the item in the source's colour [rows] [corrected: the move goes to the rows of that colour]
select sum(count-reserve) as balance from stk_stocks.stock where id_ii=9 and id_stock =5 and id_ral=0 having count(*) > 0

-- TForm73 Button1Click: a move of the row as the list showed it, into a warehouse without the item: a row there with the source's prices and colour
select stk_stocks.stock_move(9, 6, (5)::numeric, (5)::integer, (9)::integer, (0)::integer, (26)::numeric, (0)::numeric, (690)::numeric)

-- TForm73 Button1Click: a move into a warehouse holding the item: its row increased
select stk_stocks.stock_move(9, 4, (5)::numeric, (5)::integer, (9)::integer, (0)::integer, (26)::numeric, (0)::numeric, (690)::numeric)

-- TForm74 stock: the movement log, with the document of each move [rows]
select ii.marka, d.s_caption, case when sm.cnt>0 then 'Приход' else 'Расход' end as yesno, stk_stocks.stock_document_text(sm.doc_kind, sm.id_doc) as doc_caption, sm.*  from stk_stocks.stk_move sm, cmn_inventory_items.inventory_items ii, cmn_department.department d where sm.id_ii = ii.id and d.id = sm.id_stock order by d_date

-- TForm74 stocks: the warehouses [rows]
select * from cmn_department.department d where d.type>=0

-- TForm47 tp_operation: operations of the process of line 7 (stage 1) [rows]
SELECT as1.id , as1.cnt, pt.id as id_tp, o.id as id_operation, o.orderby
from mnf_proc_tech.proc_tech pt, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, mnf_operation.operation o, mnf_operation.operation_type ot
where id_ii = ii.id and as1.state=1 and pt.id_inventory_items = ii.id and o.id_proc_tech = pt.id and o.id_type =ot.id and as1.id=7

-- TForm47 ral_stk: the paint issue line of line 7 [rows]
SELECT so.id_stock, so.id_gds
FROM stk_stocks.spec_out so, mnf_app.app_spec as2 where so.id_gds = as2.id_ral and so.id_app_spec=7

-- TForm47 ral_price: the cost of that paint line [rows]
SELECT (so.price*so.cnt_gds)::t_money as price, so.id_stock_out 
FROM stk_stocks.spec_out so where so.id_gds = 5 and id_app_spec=7

-- TForm47 Button1Click: line 7 in production by its blank's issue line: every issue line released, its route, its stage and its materials cost [rows]
select mnf_app.release_issue_line(12, (12)::numeric, true)
