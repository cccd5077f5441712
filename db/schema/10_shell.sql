-- The suite's tables as this program uses them, one source for both engines.
-- Tokens replaced per engine when the schema is applied:
--   @ID@        identity primary key      @MONEY@    NUMERIC(19,4)
--   @DATE@      a date                    @DATETIME@ a date and time
--   @BLOB@      binary data
-- Statements end with ";" at the end of a line.

-- Staff and organisation (written by other modules of the suite) ------------

CREATE TABLE 员工档案 (
    工号        VARCHAR(20) PRIMARY KEY,
    姓名        VARCHAR(50),
    帐号密码    VARCHAR(50),
    离职日期    @DATE@
);

CREATE TABLE 职能部门类别 (
    部门类别代号 VARCHAR(20) PRIMARY KEY,
    部门类别名称 VARCHAR(50)
);

CREATE TABLE 职能部门new (
    职能部门编号     VARCHAR(20) PRIMARY KEY,
    职能部门名称     VARCHAR(100),
    职能部门类别代号 VARCHAR(20)
);

CREATE TABLE 岗位类别 (
    岗位类别编号 VARCHAR(20) PRIMARY KEY,
    岗位类别名称 VARCHAR(50)
);

CREATE TABLE 岗位信息new (
    岗位代号     VARCHAR(20) PRIMARY KEY,
    岗位名称     VARCHAR(100),
    职能部门代号 VARCHAR(20),
    岗位类别代号 VARCHAR(20)
);
CREATE INDEX ix_岗位信息new_部门 ON 岗位信息new (职能部门代号);

CREATE TABLE 岗位员工new (
    ID         @ID@,
    员工代号   VARCHAR(20) NOT NULL,
    岗位代号   VARCHAR(20) NOT NULL,
    主要岗位   SMALLINT,
    离岗日期   @DATE@
);
CREATE INDEX ix_岗位员工new_员工 ON 岗位员工new (员工代号);

-- Menu permissions -------------------------------------------------------------

CREATE TABLE 岗位权限设置 (
    id       @ID@,
    组代号   VARCHAR(20) NOT NULL,
    岗位代号 VARCHAR(20) NOT NULL,
    授权     SMALLINT
);
CREATE INDEX ix_岗位权限设置_岗位 ON 岗位权限设置 (岗位代号);

CREATE TABLE GroupPrivilege (
    ID       @ID@,
    GroupID  VARCHAR(20) NOT NULL,
    FormName VARCHAR(100) NOT NULL,
    Popedom  SMALLINT
);
CREATE INDEX ix_GroupPrivilege_GroupID ON GroupPrivilege (GroupID);

CREATE TABLE 专项审核权限表 (
    ID       @ID@,
    类型     VARCHAR(50),
    部门代号 VARCHAR(20),
    岗位代号 VARCHAR(20)
);
CREATE INDEX ix_专项审核权限表 ON 专项审核权限表 (部门代号, 岗位代号);

-- Management offices and authorised offices ------------------------------------

CREATE TABLE 设置管理处 (
    GYD_DH       VARCHAR(20) PRIMARY KEY,
    GYD_Name     VARCHAR(100),
    对应部门代号 VARCHAR(20),
    商用物业     SMALLINT DEFAULT 0,
    编号字       VARCHAR(20),
    起始编号     INTEGER
);
CREATE INDEX ix_设置管理处_部门 ON 设置管理处 (对应部门代号);

CREATE TABLE 授权小区 (
    ID         @ID@,
    工号       VARCHAR(20) NOT NULL,
    管理处代号 VARCHAR(20) NOT NULL
);
CREATE INDEX ix_授权小区_工号 ON 授权小区 (工号);

-- Audit log ----------------------------------------------------------------------

CREATE TABLE 事务记录 (
    ID   @ID@,
    代号 VARCHAR(20),
    日期 @DATETIME@,
    操作 VARCHAR(200),
    表名 VARCHAR(50),
    窗体 VARCHAR(100)
);
