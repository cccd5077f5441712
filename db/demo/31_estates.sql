-- Demo estates for the owner picker of the space window: the buildings,
-- rooms and residents (some moved out) of 滨江花园 ('01'), and for 翠湖苑
-- ('03'), whose estate the space demo holds, a further building with an
-- empty room and residents who moved out.
-- Spaces of the garage '10' "东区车库" of 滨江花园 whose previous owners still
-- have receivables, so that a settlement and a new owner can be tried:
--   space 001: 陈建国, unsettled; every month before this one paid, this
--              month unpaid, next month prepaid, the month after unpaid.
--   space 002: two unsettled owners, 林小红 (older) and 周杰 (current); 周杰's
--              last month is unpaid, so settling him this month is refused
--              until the month is collected or an earlier date is chosen.
--   space 003: a space without an owner.
-- Keys start at 9001 so that they stay clear of the other demo files.

INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2, 地址3, 字3, 地址4, 字4) VALUES (9001, '01', '滨江花园', NULL, '1', '栋', NULL, NULL, NULL, NULL);
INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2, 地址3, 字3, 地址4, 字4) VALUES (9002, '01', '滨江花园', NULL, '2', '栋', NULL, NULL, NULL, NULL);
INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2, 地址3, 字3, 地址4, 字4) VALUES (9003, '01', '滨江花园', NULL, '10', '栋', '1', '单元', NULL, NULL);

INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9001, 9001, '101');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9002, 9001, '102');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9003, 9001, '201');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9004, 9002, '101');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9005, 9002, '1201');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9006, 9003, '301');

INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-0101-1', 9001, '陈建国', '新进户', '2018-04-01', '13800010001');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-0101-0', 9001, '王志强', '迁出', '2012-06-01', '13800010002');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-0102-1', 9002, '林小红', '迁出', '2015-09-01', '13800010003');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-0102-2', 9002, '周杰', '新进户', '2023-11-01', '13800010004');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-0201-1', 9004, '吴芳', '新进户', '2020-03-15', '13800010005');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-1201-1', 9005, '郑海', '新进户', '2021-07-01', '13800010006');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('01-1301-1', 9006, '黄丽', NULL, NULL, NULL);

INSERT INTO 楼表 (L_ID, 管理处, 地址1, 字1, 地址2, 字2, 地址3, 字3, 地址4, 字4) VALUES (9011, '03', 'B', '区', '1', '栋', NULL, NULL, NULL, NULL);
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9011, 9011, '9');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9012, 9011, '10');
INSERT INTO 室表 (S_ID, L_ID, 室) VALUES (9013, 9011, '11');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('CH9001', 9011, '朱明', '新进户', '2020-10-01', '13900030005');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('CH9002', 9011, '何静', '迁出', '2012-01-01', '13900030002');
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) VALUES ('CH9003', 9012, '马超', '新进户', '2022-02-01', '13900030003');
-- A former resident of the space demo's A区1栋101.
INSERT INTO 业主表 (ZH_ID, S_ID, 姓名, 说明, 进户日期, 联系电话) SELECT 'CH9004', s.S_ID, '刘洋', '迁出', '2012-05-01', '13900030001' FROM 室表 s INNER JOIN 楼表 l ON l.L_ID = s.L_ID WHERE l.管理处 = '03' AND l.地址1 = 'A' AND l.地址2 = '1' AND s.室 = '101';

-- The spaces (charge item 0302 产权车位管理费 of the master data).

INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, 车位名称, 车型, 位置说明, 产权类别, 自用, 收费项目, 收费标准, 费用, 产权人, 产权人ID, ZH_ID, 车牌号, 购买时间, 计费日期, 联系电话, interacted, CZY_ID, Sc)
  VALUES (9001, '01', '10', '001', NULL, '小型汽车', '负一层入口左侧', '业主产权', 1, '0302', 300, 300, '滨江花园1栋101室 陈建国', 9002, '01-0101-1', '粤A12345', '2024-01-10', '2024-02-01', '13800010001', 0, '1001', 0);
INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, 车位名称, 车型, 位置说明, 产权类别, 自用, 收费项目, 收费标准, 费用, 产权人, 产权人ID, ZH_ID, 车牌号, 购买时间, 计费日期, 联系电话, interacted, CZY_ID, Sc)
  VALUES (9002, '01', '10', '002', NULL, '小型汽车', '负一层入口右侧', '业主产权', 1, '0302', 300, 280, '滨江花园1栋102室 周杰', 9004, '01-0102-2', '粤A66666', '2024-03-01', '2024-03-01', '13800010004', 0, '1001', 0);
INSERT INTO 车位说明表 (ID, 管理处, 车库编号, 车位编号, 车位名称, 车型, 位置说明, 产权类别, 自用, 收费项目, 收费标准, 费用, 产权人, 产权人ID, ZH_ID, 车牌号, 购买时间, 计费日期, 联系电话, interacted, CZY_ID, Sc)
  VALUES (9003, '01', '10', '003', NULL, NULL, NULL, '', 0, NULL, 300, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, '1001', 0);

-- Ownership periods: space 001 had an owner settled long ago before 陈建国.
INSERT INTO 车位产权 (ID, 车位ID, 自用, 收费项目, 费用, 产权人, ZH_ID, 车牌号, 购买时间, 计费日期, 结账日期, 联系电话)
  VALUES (9001, 9001, 1, '0302', 300, '滨江花园1栋101室 王志强', '01-0101-0', '粤A00001', '2016-05-01', '2016-05-01', '2023-12-31', '13800010002');
INSERT INTO 车位产权 (ID, 车位ID, 自用, 收费项目, 费用, 产权人, ZH_ID, 车牌号, 购买时间, 计费日期, 结账日期, 联系电话)
  VALUES (9002, 9001, 1, '0302', 300, '滨江花园1栋101室 陈建国', '01-0101-1', '粤A12345', '2024-01-10', '2024-02-01', NULL, '13800010001');
INSERT INTO 车位产权 (ID, 车位ID, 自用, 收费项目, 费用, 产权人, ZH_ID, 车牌号, 购买时间, 计费日期, 结账日期, 联系电话)
  VALUES (9003, 9002, 1, '0302', 280, '滨江花园1栋102室 林小红', '01-0102-1', '粤A88888', '2019-06-01', '2019-06-01', NULL, '13800010003');
INSERT INTO 车位产权 (ID, 车位ID, 自用, 收费项目, 费用, 产权人, ZH_ID, 车牌号, 购买时间, 计费日期, 结账日期, 联系电话)
  VALUES (9004, 9002, 1, '0302', 280, '滨江花园1栋102室 周杰', '01-0102-2', '粤A66666', '2024-03-01', '2024-03-01', NULL, '13800010004');

-- Receivables around the current month (months counted from today's date,
-- so the demo stays current): offset in months, paid or not.
INSERT INTO WYZJ (ZJ_ID, CW_ID, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID)
SELECT 9000 + o.k, o.cw, o.zh, '0302',
       CAST((b.n + o.d) / 12 AS VARCHAR(4)) || CASE WHEN (b.n + o.d) % 12 < 9 THEN '0' ELSE '' END
           || CAST((b.n + o.d) % 12 + 1 AS VARCHAR(2)),
       o.amount, o.words,
       CASE WHEN o.paid = 1 THEN CURRENT_DATE ELSE NULL END,
       CASE WHEN o.paid = 1 THEN '现金' ELSE NULL END,
       CASE WHEN o.paid = 1 THEN '张敏' ELSE NULL END,
       CASE WHEN o.paid = 1 THEN o.amount ELSE NULL END,
       '1001'
FROM (SELECT CAST(SUBSTR(CAST(CURRENT_DATE AS VARCHAR(10)), 1, 4) AS INTEGER) * 12
             + CAST(SUBSTR(CAST(CURRENT_DATE AS VARCHAR(10)), 6, 2) AS INTEGER) - 1 AS n) b
CROSS JOIN (
          SELECT 1 AS k, 9002 AS cw, '01-0101-1' AS zh, -3 AS d, 1 AS paid, 300 AS amount, '叁佰圆整' AS words
UNION ALL SELECT 2, 9002, '01-0101-1', -2, 1, 300, '叁佰圆整'
UNION ALL SELECT 3, 9002, '01-0101-1', -1, 1, 300, '叁佰圆整'
UNION ALL SELECT 4, 9002, '01-0101-1', 0, 0, 300, '叁佰圆整'
UNION ALL SELECT 5, 9002, '01-0101-1', 1, 1, 300, '叁佰圆整'
UNION ALL SELECT 6, 9002, '01-0101-1', 2, 0, 300, '叁佰圆整'
UNION ALL SELECT 7, 9003, '01-0102-1', -60, 1, 280, '贰佰捌拾圆整'
UNION ALL SELECT 8, 9004, '01-0102-2', -2, 1, 280, '贰佰捌拾圆整'
UNION ALL SELECT 9, 9004, '01-0102-2', -1, 0, 280, '贰佰捌拾圆整'
UNION ALL SELECT 10, 9004, '01-0102-2', 0, 0, 280, '贰佰捌拾圆整'
) o;
