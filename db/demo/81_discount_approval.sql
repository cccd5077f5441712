-- Demo approval paths and posts for discount requests.
--   CQ-00000001 一般优惠 (0% < discount <= 20%): 管理处主任 (P102, log-in 1002)
--   CQ-00000002 较大优惠 (20% < discount <= 100%): 管理处主任, then 系统管理员
--                (P901, 1002's second post)
-- P102 heads 滨江花园管理处 (D01; 岗位信息new.部门主管 = 1, set with the
-- settlement demo): requests for garage 2 of 滨江花园 (marked 主管审批) go
-- to it first. The cashiers (1001) draft and submit requests,
-- P901 also sees the approval window. Keys 300000-399999 are this area's.

INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D09', NULL, '2020-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D01', 'D09', '2020-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D01', NULL, '2024-01-01');
INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期) VALUES ('D02', NULL, '2020-01-01');

INSERT INTO 停车费优惠签报审批路径设置 (ID, 编号, 名称, 大于, 小于, 流水号) VALUES (300001, 'CQ-00000001', '一般优惠', 0, 20, 1);
INSERT INTO 停车费优惠签报审批路径设置 (ID, 编号, 名称, 大于, 小于, 流水号) VALUES (300002, 'CQ-00000002', '较大优惠', 20, 100, 2);
INSERT INTO 停车费优惠签报审批路径设置详细 (ID, 编号, 部门, 岗位, 序) VALUES (300001, 'CQ-00000001', 'D01', 'P102', 1);
INSERT INTO 停车费优惠签报审批路径设置详细 (ID, 编号, 部门, 岗位, 序) VALUES (300002, 'CQ-00000002', 'D01', 'P102', 1);
INSERT INTO 停车费优惠签报审批路径设置详细 (ID, 编号, 部门, 岗位, 序) VALUES (300003, 'CQ-00000002', 'D09', 'P901', 2);

-- The cashiers draft and submit requests; the system administrator approves.
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '停车费优惠签报', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', 'VantrelT', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '停车费优惠签报审批', 1);

-- Receivables of the registrations that the demo requests lower, so that
-- applying one shows: months collected get a difference row, unpaid months
-- the new amount. A month the collection demo already holds keeps its row.
-- With the collection demo loaded first, its rows win: registration 1 keeps
-- 2026-10 to 2027-01 unpaid and registration 3 its 2026-11 and 2026-12
-- unpaid, so of the rows below only those of months it lacks are added.
--   registration 1 (space 005, request TY2026-00000001 from 2027-01): 2027-01 unpaid
--   registration 3 (space 008, request TY2026-00000003 from 2026-12, approved): 2026-12 unpaid
INSERT INTO WYZJ (ZJ_ID, DJ_ID, 客户编号, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID) SELECT 300001, 1, NULL, NULL, '0301', '202611', 300, '叁佰圆整', '2026-11-03', '现金', '张敏', 300, '1001' WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE DJ_ID = 1 AND ZJ_LX = '0301' AND ZJ_CNY = '202611' AND ZJ_Bdrq IS NULL);
INSERT INTO WYZJ (ZJ_ID, DJ_ID, 客户编号, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID) SELECT 300002, 1, NULL, NULL, '0301', '202612', 300, '叁佰圆整', '2026-12-02', '现金', '张敏', 300, '1001' WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE DJ_ID = 1 AND ZJ_LX = '0301' AND ZJ_CNY = '202612' AND ZJ_Bdrq IS NULL);
INSERT INTO WYZJ (ZJ_ID, DJ_ID, 客户编号, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID) SELECT 300003, 1, NULL, NULL, '0301', '202701', 300, '叁佰圆整', '2026-12-02', '现金', '张敏', 300, '1001' WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE DJ_ID = 1 AND ZJ_LX = '0301' AND ZJ_CNY = '202701' AND ZJ_Bdrq IS NULL);
INSERT INTO WYZJ (ZJ_ID, DJ_ID, 客户编号, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID) SELECT 300006, 3, NULL, NULL, '0301', '202611', 300, '叁佰圆整', '2026-11-05', '现金', '张敏', 300, '1001' WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE DJ_ID = 3 AND ZJ_LX = '0301' AND ZJ_CNY = '202611' AND ZJ_Bdrq IS NULL);
INSERT INTO WYZJ (ZJ_ID, DJ_ID, 客户编号, ZH_ID, ZJ_LX, ZJ_CNY, ZJ_JE, ZJ_DX, ZJ_SKRQ, 收款方式, 收款人, 收入, CZY_ID) SELECT 300007, 3, NULL, NULL, '0301', '202612', 300, '叁佰圆整', NULL, NULL, NULL, NULL, '1001' WHERE NOT EXISTS (SELECT 1 FROM WYZJ WHERE DJ_ID = 3 AND ZJ_LX = '0301' AND ZJ_CNY = '202612' AND ZJ_Bdrq IS NULL);
