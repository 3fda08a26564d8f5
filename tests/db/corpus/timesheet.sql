-- Statement corpus of the timesheets: by shift and hour, the monthly grids and hourly work.
-- Dates are those of the demo data's current month unless a fixed date shows the client's text.
-- Format as in core.sql.

-- TForm19 dt: hours per worker and shift of one day [rows]
 select smena, w_id, sum(time) as tim from accounts_dep.smena where data=current_date group by smena,w_id;

-- TDataModule6 H_Tabel_ins: the month rebuilt from its entries under its lock
select accounts_dep.rebuild_timesheet_month(2024, 3)

-- TForm15 H_Tabel: the printed monthly timesheet of the current month [rows]
select person.s_caption fio, sum(d1) as sd1, sum(d2) as sd2, sum(d3) as sd3, sum(d4) as sd4, sum(d5) as sd5, sum(d6) as sd6, sum(d7) as sd7, sum(d8) as sd8, sum(d9) as sd9, sum(d10) as sd10, sum(d11) as sd11, sum(d12) as sd12, sum(d13) as sd13, sum(d14) as sd14, sum(d15) as sd15, sum(d16) as sd16, sum(d17) as sd17, sum(d18) as sd18, sum(d19) as sd19, sum(d20) as sd20, sum(d21) as sd21, sum(d22) as sd22, sum(d23) as sd23, sum(d24) as sd24, sum(d25) as sd25, sum(d26) as sd26, sum(d27) as sd27, sum(d28) as sd28, sum(d29) as sd29, sum(d30) as sd30, sum(d31) as sd31
from accounts_dep.h_tabel, cmn_contractor.person person
where h_tabel.w_id=person.s_code::t_integer and month=extract(month from current_date) and year=extract(year from current_date)
group by fio order by fio

-- TForm78 H_Tabel0: the piecework month grid of the current month [rows]
select p.s_caption fio, p.id, h.i_type,
(select sum(s.time) from accounts_dep.smena s where s.data<date_trunc('month', current_date) + interval '1 month' and s.data>=date_trunc('month', current_date) and s.w_id=p.id) i_time,
(select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2) from accounts_dep.smena s where s.data<date_trunc('month', current_date) + interval '1 month' and s.data>=date_trunc('month', current_date) and s.w_id=p.id) f_price,
(select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from accounts_dep.smena s where s.data<date_trunc('month', current_date) + interval '1 month' and s.data>=date_trunc('month', current_date) and s.w_id=p.id) average_price,
sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d2,0)) d2, sum(coalesce(h.d3,0)) d3, sum(coalesce(h.d4,0)) d4, sum(coalesce(h.d5,0)) d5, sum(coalesce(h.d6,0)) d6, sum(coalesce(h.d7,0)) d7, sum(coalesce(h.d8,0)) d8, sum(coalesce(h.d9,0)) d9, sum(coalesce(h.d10,0)) d10, sum(coalesce(h.d11,0)) d11, sum(coalesce(h.d12,0)) d12, sum(coalesce(h.d13,0)) d13, sum(coalesce(h.d14,0)) d14, sum(coalesce(h.d15,0)) d15, sum(coalesce(h.d16,0)) d16, sum(coalesce(h.d17,0)) d17, sum(coalesce(h.d18,0)) d18, sum(coalesce(h.d19,0)) d19, sum(coalesce(h.d20,0)) d20, sum(coalesce(h.d21,0)) d21, sum(coalesce(h.d22,0)) d22, sum(coalesce(h.d23,0)) d23, sum(coalesce(h.d24,0)) d24, sum(coalesce(h.d25,0)) d25, sum(coalesce(h.d26,0)) d26, sum(coalesce(h.d27,0)) d27, sum(coalesce(h.d28,0)) d28, sum(coalesce(h.d29,0)) d29, sum(coalesce(h.d30,0)) d30, sum(coalesce(h.d31,0)) d31
from cmn_contractor.person p, accounts_dep.h_tabel h
where h.w_id=p.id and h.year=extract(year from current_date) and h.month=extract(month from current_date) and i_type=0
group by p.id, p.s_caption, h.i_type
order by fio

-- TForm78 H_Tabel7777: the maintenance-work month grid, day and night rows [rows]
select p.s_caption fio, p.id, h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end s_night, h.i_night,
(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<date_trunc('month', current_date) + interval '1 month' and f.d_date>=date_trunc('month', current_date) and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) i_time,
(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<date_trunc('month', current_date) + interval '1 month' and f.d_date>=date_trunc('month', current_date) and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) f_price,
(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end from accounts_dep.fatigue f where f.d_date<date_trunc('month', current_date) + interval '1 month' and f.d_date>=date_trunc('month', current_date) and f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night) average_price,
sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d2,0)) d2, sum(coalesce(h.d3,0)) d3, sum(coalesce(h.d31,0)) d31
from cmn_contractor.person p, accounts_dep.h_tabel h
where h.w_id=p.id and h.year=extract(year from current_date) and h.month=extract(month from current_date) and i_type=7777
group by p.id, p.s_caption, h.i_type, h.i_night
order by fio

-- TForm78 H_Tabel_all: the general month grid, shift-record and hourly hours and earnings [rows]
select p.s_caption fio, p.id,
coalesce((select sum(s.time) from accounts_dep.smena s where s.data<'01.01.2100' and s.data>='01.01.2000' and s.w_id=p.id),0)+coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<'01.01.2100' and f.d_date>='01.01.2000' and f.id_p=p.id),0) i_time,
coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<'01.01.2100' and s.data>='01.01.2000' and s.w_id=p.id),0)+ coalesce((select sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where f.d_date<'01.01.2100' and f.d_date>='01.01.2000' and f.id_p=p.id),0) f_price,
sum(coalesce(h.d1,0)) d1, sum(coalesce(h.d2,0)) d2, sum(coalesce(h.d31,0)) d31
from cmn_contractor.person p, accounts_dep.h_tabel h
where h.w_id=p.id and h.year=extract(year from current_date) and h.month=extract(month from current_date)
group by p.id, p.s_caption
order by fio

-- TForm78 price: the piecework total of a period [rows]
select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) as price from accounts_dep.smena s where s.cena>0 and s.kol_vo>0 and s.data<'01.01.2100' and s.data>='01.01.2000'

-- TForm78 price7: the maintenance-work total of a period [rows]
select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f where f.cnt>0 and f.price>0 and f.id_o=7777 and f.d_date<'01.01.2100' and f.d_date>='01.01.2000'

-- TForm78 all_price: the grand total of a period [rows]
select (coalesce((select sum((s.kol_vo-s.brak)*s.cena) from accounts_dep.smena s where s.cena>0 and s.kol_vo>0 and s.data<'01.01.2100' and s.data>='01.01.2000'), 0)
+ coalesce((select sum(f.cnt*f.price) from accounts_dep.fatigue f where f.cnt>0 and f.price>0 and f.d_date<'01.01.2100' and f.d_date>='01.01.2000'), 0))::numeric(20,2) as price

-- TForm78 q_year: years of the timesheet [rows]
select distinct ht.year from accounts_dep.h_tabel ht order by year

-- TForm76 fatigue: hourly work of a day (the older names, o cross-joined) [rows]
select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ,  f.*, case when f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end as s_night
from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person p, accounts_dep.vid_oper vo, accounts_dep.oper o
where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 and f.d_date = current_date - 3
order by p.fio, f.id

-- TForm77 type_work: the two kinds with their hourly price from the norms [rows]
select vo.id, vo.vid, n.price, (n.price*0) as summ from accounts_dep.vid_oper vo,accounts_dep.norm n, accounts_dep.oper o 
where n.o_id =o.id and o.vid=vo.id and (vo.id = 7777 or vo.id = 7778)

-- TForm77 Button1Click: a new entry of hourly work on a Saturday night (150 x 2 x 1.2)
select accounts_dep.hourly_work_add(5, 7777, 10, cast('2024-03-09' as date), 4, 1, 1)

-- TForm77 Button1Click: a changed entry
select accounts_dep.hourly_work_edit(1, 5, 7777, 10, 6, 0, 0)

-- TForm76 Button7Click: an entry deleted
select accounts_dep.hourly_work_delete(1)

-- TForm76 Button1Click: average piecework prices of a month (December of 2024)
select accounts_dep.hourly_work_price_month(2024, 12)
