-- Demo menu permissions. A post sees the always-usable entries (其它模块,
-- 退出系统, 关于 and their entries) plus what its granted groups enable; a
-- top-level menu needs a row of its own.
--   G01 收费窗口   cashiers (P101, P201): fee collection, registration, collection details
--   G02 管理处管理  office manager (P102): the daily work, reports and most settings
--   G03 限制        also P102: disables entries that G02 enables; the enabling group wins
--   G09 系统设置    system administrator (P901): every setting and both reports
-- P101 also holds G09, not granted (授权 0), so it has no effect.

INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G01', 'P101', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G01', 'P201', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G02', 'P102', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G03', 'P102', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G09', 'P901', 1);
INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES ('G09', 'P101', 0);

INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', 'VantrelT', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '停车费收费', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '定期用户登记', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '停车统计报表', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G01', '车位收款明细统计', 1);

INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', 'VantrelT', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费收费', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '定期用户登记', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费用应收生成', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费优惠签报', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费结帐处理', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车费优惠签报审批', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '停车统计报表', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '车位应收帐款收款情况', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '车位收款明细统计', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '车位设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '车库设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '临停计费标准设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G02', '车型设置', 1);

INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G03', '停车费结帐处理', 0);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G03', '车型设置', 0);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G03', '接口设置', 0);

INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '车位设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '车库设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '临停计费标准设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '接口设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '车型设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '停车费优惠签报审批路径设置', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '停车统计报表', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '车位应收帐款收款情况', 1);
INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('G09', '车位收款明细统计', 1);
