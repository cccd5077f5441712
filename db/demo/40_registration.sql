-- Demo registrations of 滨江花园 (office 01, garage 1: fixed spaces and two
-- without a fixed space) and of the commercial 滨江商务中心 (office 02).
-- 4 is settled and may be cancelled; 5 is cancelled and its space free again.
-- Keys 1-999 of 登记ID are the demo's; ledgers of later areas refer to them.
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (1, '01', '1', '005', '小型汽车', 'TC-0001', '粤B1A001', '郑浩', '郑浩', '13800138001', NULL, NULL, NULL, '2025-03-01', NULL, NULL, '本小区业户', '2025-03-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (1, '0301', 300, '2025-03-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 1 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '005' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (2, '01', '1', '007', '小型汽车', 'TC-0002', '粤B1A002', '黄丽', '黄丽', '13800138002', NULL, NULL, NULL, '2025-05-10', NULL, NULL, '本小区租赁户', '2025-05-10 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (2, '0301', 300, '2025-05-10', NULL);
UPDATE 车位说明表 SET DJ_ID = 2 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '007' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (3, '01', '1', '008', '小型汽车', 'TC-0003', '粤B1A003', '周涛', '周涛', '13800138003', NULL, NULL, NULL, '2025-09-01', NULL, NULL, '非小区业户', '2025-09-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (3, '0301', 300, '2025-09-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 3 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '008' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (4, '01', '1', '009', '小型汽车', 'TC-0004', '粤B1A004', '吴斌', '吴斌', '13800138004', NULL, NULL, NULL, '2024-07-01', NULL, '2026-11-30', '本小区业户', '2024-07-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (4, '0301', 300, '2024-07-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 4 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '009' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (5, '01', '1', '016', '小型汽车', 'TC-0005', '粤B1A005', '孙悦', '孙悦', '13800138005', NULL, NULL, NULL, '2024-01-01', '2025-12-31', '2025-12-31', '非小区业户', '2024-01-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (5, '0301', 300, '2024-01-01', '2025-12-31');
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (6, '01', '1', '017', '小型汽车', 'TC-0006', '粤B1A006', '钱程', '钱程', '13800138006', NULL, NULL, NULL, '2026-01-01', NULL, NULL, '本小区租赁户', '2026-01-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (6, '0301', 300, '2026-01-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 6 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '017' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (7, '01', '1', NULL, '小型汽车', 'TC-0007', '粤B1A007', '冯刚', '冯刚', '13800138007', NULL, NULL, NULL, '2025-06-01', NULL, NULL, '非小区业户', '2025-06-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (7, '0301', 300, '2025-06-01', NULL);
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (8, '01', '1', NULL, '小型汽车', 'TC-0008', '粤B1A008', '陈静', '陈静', '13800138008', NULL, NULL, NULL, '2026-02-01', NULL, NULL, '本小区业户', '2026-02-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (8, '0301', 300, '2026-02-01', NULL);
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (9, '02', '1', NULL, '小型汽车', 'TC-0009', '粤B2B009', '蓝海贸易有限公司', '蓝海贸易有限公司', '13800138009', NULL, NULL, NULL, '2025-08-01', NULL, NULL, '本管理处车主', '2025-08-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (9, '0301', 500, '2025-08-01', NULL);
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, updatedate, interacted, CZY_ID, Sc) VALUES (10, '02', '1', NULL, '大型汽车', 'TC-0010', '粤B2B010', '恒远物流有限公司', '恒远物流有限公司', '13800138010', NULL, NULL, NULL, '2026-03-01', NULL, NULL, '本管理处车主', '2026-03-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (10, '0301', 800, '2026-03-01', NULL);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (3, '0303', 50, '2025-09-01', NULL);

-- More registrations: further fixed spaces of 滨江花园 (garages 1 and 2, one
-- settled, one cancelled), the commercial office 02 with spaces of its own
-- and customers, and 翠湖苑 (office 03) with residents of its estate.
-- Spaces 018, 028 and 029 of garage 1 and 003 to 030 of office 02 stay free
-- where no registration names them, for registering from the menu.

-- The customers of the commercial office (the customer picker lists them).
INSERT INTO 客户信息 (客户编号, 客户名称, 联系人, 联系电话, 地址) VALUES ('K0001', '蓝海贸易有限公司', '林海', '0755-86000001', '商务中心A座1201');
INSERT INTO 客户信息 (客户编号, 客户名称, 联系人, 联系电话, 地址) VALUES ('K0002', '恒远物流有限公司', '何远', '0755-86000002', '商务中心A座0805');
INSERT INTO 客户信息 (客户编号, 客户名称, 联系人, 联系电话, 地址) VALUES ('K0003', '星辰科技有限公司', '陈星', '0755-86000003', '商务中心B座1510');
INSERT INTO 客户信息 (客户编号, 客户名称, 联系人, 联系电话, 地址) VALUES ('K0004', '南方律师事务所', '方正', '0755-86000004', '商务中心B座0302');
INSERT INTO 客户信息 (客户编号, 客户名称, 联系人, 联系电话, 地址) VALUES ('K0010', '金桥咨询有限公司', '金桥', '0755-86000010', '商务中心A座2008');

-- The 30 spaces of 商务中心地下车库 (office 02): for rent, 010, 020 and 030 public.
INSERT INTO 车位说明表 (管理处, 车库编号, 车位编号, 车位名称, 车型, 产权类别, 自用, 收费标准, interacted, CZY_ID, Sc) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) SELECT '02', '1', CASE WHEN i < 10 THEN '00' || CAST(i AS VARCHAR(10)) ELSE '0' || CAST(i AS VARCHAR(10)) END, 'S-' || CAST(i AS VARCHAR(10)), CASE WHEN i = 30 THEN '大型汽车' ELSE '小型汽车' END, CASE WHEN i % 10 = 0 THEN '公共车位' ELSE '租赁车位' END, 0, CASE WHEN i % 10 = 0 THEN 0 ELSE 500 END, 0, '1002', 0 FROM n;

-- Office 02: customers and an owner of the office on fixed spaces.
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, 客户编号, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (11, '02', '1', '001', '小型汽车', 'TC-0011', '粤B2C011', '蓝海贸易有限公司', '林海', '0755-86000001', NULL, '商务中心A座1201', NULL, '2025-10-01', NULL, NULL, '本管理处客户', 'K0001', NULL, '2025-10-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (11, '0301', 500, '2025-10-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 11 WHERE 管理处 = '02' AND 车库编号 = '1' AND 车位编号 = '001' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, 客户编号, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (12, '02', '1', '002', '小型汽车', 'TC-0012', '粤B2C012', '恒远物流有限公司', '何远', '0755-86000002', NULL, '商务中心A座0805', '两辆车轮换', '2026-01-15', NULL, NULL, '本管理处客户', 'K0002', NULL, '2026-01-15 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (12, '0301', 450, '2026-01-15', NULL);
UPDATE 车位说明表 SET DJ_ID = 12 WHERE 管理处 = '02' AND 车库编号 = '1' AND 车位编号 = '002' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, 客户编号, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (13, '02', '1', '010', '小型汽车', 'TC-0013', '粤B2C013', '谢明', '谢明', '13800138013', NULL, '商务中心B座0101', NULL, '2026-04-01', NULL, NULL, '本管理处车主', NULL, NULL, '2026-04-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (13, '0301', 600, '2026-04-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 13 WHERE 管理处 = '02' AND 车库编号 = '1' AND 车位编号 = '010' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, 客户编号, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (14, '02', '1', NULL, '小型汽车', 'TC-0014', '粤B2C014', '星辰科技有限公司', '陈星', '0755-86000003', NULL, '商务中心B座1510', NULL, '2026-06-01', NULL, NULL, '本管理处客户', 'K0003', NULL, '2026-06-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (14, '0301', 500, '2026-06-01', NULL);
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, 客户编号, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (15, '02', '1', NULL, '小型汽车', 'TC-0015', '粤B2C015', '南方律师事务所', '方正', '0755-86000004', NULL, '商务中心B座0302', NULL, '2024-05-01', '2025-04-30', '2025-04-30', '本管理处客户', 'K0004', NULL, '2025-04-30 16:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (15, '0301', 500, '2024-05-01', '2025-04-30');

-- Office 01, garage 1: two more fixed users, one settled; one cancelled and its space free.
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (16, '01', '1', '019', '小型汽车', 'TC-0016', '粤B1A016', '陈建国', '陈建国', '13800010001', NULL, '1栋101', NULL, '2025-11-01', NULL, NULL, '本小区业户', '01-0101-1', NULL, '2025-11-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (16, '0301', 300, '2025-11-01', NULL);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (16, '0302', 60, '2025-11-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 16 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '019' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (17, '01', '1', '032', '小型汽车', 'TC-0017', '粤B1A017', '何平', '何平', '13800138017', NULL, NULL, NULL, '2024-03-01', NULL, '2026-10-31', '非小区业户', NULL, NULL, '2026-10-31 15:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (17, '0301', 350, '2024-03-01', '2025-02-28');
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (17, '0301', 300, '2025-03-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 17 WHERE 管理处 = '01' AND 车库编号 = '1' AND 车位编号 = '032' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (18, '01', '1', '028', '小型汽车', 'TC-0018', '粤B1A018', '林小红', '林小红', '13800010003', NULL, '1栋102', '已迁出', '2023-06-01', '2025-08-31', '2025-08-31', '本小区租赁户', NULL, NULL, '2025-08-31 16:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (18, '0301', 300, '2023-06-01', '2025-08-31');

-- Office 01, garage 2 (地面停车场): two fixed users and one without a fixed space.
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (19, '01', '2', '001', '小型汽车', 'TC-0019', '粤B1D019', '高峰', '高峰', '13800138019', NULL, NULL, NULL, '2026-02-01', NULL, NULL, '非小区业户', NULL, NULL, '2026-02-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (19, '0301', 300, '2026-02-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 19 WHERE 管理处 = '01' AND 车库编号 = '2' AND 车位编号 = '001' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (20, '01', '2', '024', '小型汽车', 'TC-0020', '粤B1D020', '罗丹', '罗丹', '13800138020', NULL, '3栋502', NULL, '2026-05-01', NULL, NULL, '本小区租赁户', NULL, NULL, '2026-05-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (20, '0301', 400, '2026-05-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 20 WHERE 管理处 = '01' AND 车库编号 = '2' AND 车位编号 = '024' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (21, '01', '2', NULL, '摩托车', 'TC-0021', '粤B1M021', '邓超', '邓超', '13800138021', NULL, NULL, NULL, '2026-07-01', NULL, NULL, '非小区业户', NULL, NULL, '2026-07-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (21, '0301', 200, '2026-07-01', NULL);

-- Office 03 (翠湖苑): residents of its estate.
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (22, '03', '1', '006', '小型汽车', 'TC-0022', '粤B3H022', '李磊', '李磊', '13800000001', NULL, 'A区1栋101', NULL, '2026-03-01', NULL, NULL, '本小区业户', 'CH0001', NULL, '2026-03-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (22, '0301', 260, '2026-03-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 22 WHERE 管理处 = '03' AND 车库编号 = '1' AND 车位编号 = '006' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (23, '03', '1', '007', '小型汽车', 'TC-0023', '粤B3H023', '张明', '张明', '13800000002', NULL, 'A区1栋102', NULL, '2026-08-01', NULL, NULL, '本小区业户', 'CH0002', NULL, '2026-08-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (23, '0301', 260, '2026-08-01', NULL);
UPDATE 车位说明表 SET DJ_ID = 23 WHERE 管理处 = '03' AND 车库编号 = '1' AND 车位编号 = '007' AND Sc = 0;
INSERT INTO 车位申请登记表 (登记ID, 管理处, 车库编号, 车位编号, 车型, 停车证编号, 牌照号, 车主姓名, 联系人, 联系电话, 身份证, 地址, 备注, 登记日期, 注销日期, 结账日期, 用户类型, ZH_ID, ZL_ID, updatedate, interacted, CZY_ID, Sc) VALUES (24, '03', '1', NULL, '小型汽车', 'TC-0024', '粤B3H024', '刘芳', '刘芳', '13800000003', NULL, 'A区1栋201', NULL, '2026-09-01', NULL, NULL, '本小区租赁户', NULL, NULL, '2026-09-01 09:00:00', 0, '1001', 0);
INSERT INTO 车位收费项目表 (登记ID, 项目代号, 实收金额, 开始日期, 终止日期) VALUES (24, '0301', 260, '2026-09-01', NULL);

-- Grouped vehicles: further plates of a registration (one no longer in the group).
INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传, 取消日期) VALUES (1, '粤B1A101', 1, NULL);
INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传, 取消日期) VALUES (1, '粤B1A102', 0, NULL);
INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传, 取消日期) VALUES (12, '粤B2C112', 1, NULL);
INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传, 取消日期) VALUES (12, '粤B2C113', 0, '2026-06-30');
INSERT INTO 车辆分组信息 (登记ID, 牌照, 上传, 取消日期) VALUES (16, '粤B1A116', 0, NULL);
