-- Demo data: enough for a newcomer to do every job from the menu.
-- Log-ins (staff number / password): 1001 / 1234 cashier of 滨江花园,
-- 1002 / 1234 office manager with two posts, 1003 / 1234 has left.

INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('01', '管理处');
INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('02', '职能部门');

INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('D01', '滨江花园管理处', '01');
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('D02', '翠湖苑管理处', '01');
INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES ('D09', '财务部', '02');

INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('C1', '收费员');
INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('C2', '管理人员');

INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P101', '收费员', 'D01', 'C1');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P102', '管理处主任', 'D01', 'C2');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P201', '收费员', 'D02', 'C1');
INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号) VALUES ('P901', '系统管理员', 'D09', 'C2');

INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期) VALUES ('1001', '张敏', '1234', NULL);
INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期) VALUES ('1002', '李强', '1234', NULL);
INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期) VALUES ('1003', '王芳', '1234', '2025-06-30');

INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1001', 'P101', 1, NULL);
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P102', 1, NULL);
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P901', 0, NULL);
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1002', 'P201', 0, '2024-12-31');
INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES ('1003', 'P201', 1, NULL);

INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业, 编号字, 起始编号) VALUES ('01', '滨江花园', 'D01', 0, 'BJ', 1);
INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业, 编号字, 起始编号) VALUES ('02', '滨江商务中心', 'D01', 1, 'BS', 1);
INSERT INTO 设置管理处 (GYD_DH, GYD_Name, 对应部门代号, 商用物业, 编号字, 起始编号) VALUES ('03', '翠湖苑', 'D02', 0, 'CH', 1);

INSERT INTO 授权小区 (工号, 管理处代号) VALUES ('1001', '03');

-- Special audit: the system administrator's post sees every office.
INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Vantrel', 'D09', 'P901');
