-- Settlement refunds of the offices' departments (category 01 管理处) go
-- first to the head of the filing department: 管理处主任 (P102) heads 滨江花园's
-- department D01; 翠湖苑's department D02 has no head post set, and the
-- functional departments (category 02) have no approval path at all.
UPDATE 岗位信息new SET 部门主管 = 1, 起始日期 = '2020-01-01' WHERE 岗位代号 = 'P102';
UPDATE 岗位信息new SET 部门主管 = 0, 起始日期 = '2020-01-01' WHERE 岗位代号 <> 'P102';

INSERT INTO 报销审批路径设置 (审批路径代号, 审批路径名称, 本部门主管审批, 本部门审批岗位, 报销部门类别代号, 报销类别) VALUES ('JZ01', '管理处结账退款审批', 1, 'P102', '01', '结账退款');
INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号) SELECT ID, '1', 'D09', 'P901' FROM 报销审批路径设置 WHERE 审批路径代号 = 'JZ01';
INSERT INTO 报销审批路径设置 (审批路径代号, 审批路径名称, 本部门主管审批, 本部门审批岗位, 报销部门类别代号, 报销类别) VALUES ('BX01', '管理处日常报销审批', 0, NULL, '01', '日常报销');

-- Ready to settle (today is in December 2026): 郑浩 (登记ID 1, 滨江花园 garage 1
-- space 005) owes October and November and has December and January open, so
-- settling in December collects two months on a bill; 周涛 (登记ID 3, space
-- 008) paid up to October for both items, so settling as of September refunds
-- September and October of each.
