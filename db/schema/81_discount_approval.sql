-- Approval paths of discount requests: a path covers a range of discount
-- percentages (大于 exclusive, 小于 inclusive) and lists the posts that
-- approve one after the other, numbered 1, 2, 3 ... in 序.

CREATE TABLE 停车费优惠签报审批路径设置 (
    ID     @ID@,
    编号   VARCHAR(40) NOT NULL,
    名称   VARCHAR(100),
    大于   NUMERIC(9,2),
    小于   NUMERIC(9,2),
    流水号 INTEGER DEFAULT 0
);
-- Two workstations cannot store one path number twice.
CREATE UNIQUE INDEX ux_停车费优惠签报审批路径设置_编号 ON 停车费优惠签报审批路径设置 (编号);

CREATE TABLE 停车费优惠签报审批路径设置详细 (
    ID   @ID@,
    编号 VARCHAR(40) NOT NULL,
    部门 VARCHAR(20),
    岗位 VARCHAR(20),
    序   SMALLINT NOT NULL
);
CREATE INDEX ix_停车费优惠签报审批路径设置详细_编号 ON 停车费优惠签报审批路径设置详细 (编号, 序);

-- The parent history of departments (kept by the suite's organisation
-- module): a department's parent is the one of its row with the latest
-- 起始日期; no row, or an empty parent, makes it a top department.
CREATE TABLE 上级部门new (
    ID           @ID@,
    职能部门编号 VARCHAR(20) NOT NULL,
    上级部门编号 VARCHAR(20),
    起始日期     @DATE@
);
CREATE INDEX ix_上级部门new_部门 ON 上级部门new (职能部门编号, 起始日期);

-- Who decided a ticket, by staff number beside the name.
ALTER TABLE 停车费优惠签报审批单 ADD 审批人工号 VARCHAR(20);
