-- The suite's reimbursement vouchers as a settlement files a refund into them
-- ("结账退款"), and the approval paths it reads (kept by other modules).
CREATE TABLE 报销单表 (
    报销单ID       @ID@,
    报销单编号     VARCHAR(50) NOT NULL,
    部门类别编号   VARCHAR(20),
    部门代号       VARCHAR(20),
    流水号         INTEGER NOT NULL,
    报销费用类别   VARCHAR(50),
    报销类型       VARCHAR(20),
    报销日期       @DATE@,
    付款方式       VARCHAR(20),
    报销单类型     VARCHAR(50),
    制单人         VARCHAR(50),
    报销人         VARCHAR(50),
    备注           VARCHAR(500),
    CzyDH          VARCHAR(50),
    updatedate     @DATETIME@,
    审批路径编号   VARCHAR(20),
    报批日期       @DATE@,
    审批日期       @DATE@,
    审批环节序号   VARCHAR(10),
    审批通过       SMALLINT
);
-- A voucher number and a serial are taken once, whichever workstation files first.
CREATE UNIQUE INDEX ux_报销单表_编号 ON 报销单表 (报销单编号);
CREATE UNIQUE INDEX ux_报销单表_流水号 ON 报销单表 (流水号);

CREATE TABLE 报销单明细 (
    ID         @ID@,
    报销单ID   BIGINT NOT NULL,
    摘要       VARCHAR(500),
    科目代号   VARCHAR(50),
    金额       @MONEY@,
    CzyDH      VARCHAR(50),
    updatedate @DATETIME@
);
CREATE INDEX ix_报销单明细_单 ON 报销单明细 (报销单ID);

CREATE TABLE 报销附件 (
    ID           @ID@,
    报销单明细ID BIGINT NOT NULL,
    附件类型     VARCHAR(100),
    项目         VARCHAR(100),
    金额         @MONEY@,
    附件数量     INTEGER,
    CzyDH        VARCHAR(50),
    updatedate   @DATETIME@
);
CREATE INDEX ix_报销附件_明细 ON 报销附件 (报销单明细ID);

CREATE TABLE 报销单审批 (
    ID           @ID@,
    报销单ID     BIGINT NOT NULL,
    部门代号     VARCHAR(20),
    岗位代号     VARCHAR(20),
    同意         SMALLINT,
    审批环节序号 VARCHAR(10),
    CzyDH        VARCHAR(50),
    updatedate   @DATETIME@
);
CREATE INDEX ix_报销单审批_单 ON 报销单审批 (报销单ID);

CREATE TABLE 报销审批路径设置 (
    ID               @ID@,
    审批路径代号     VARCHAR(20),
    审批路径名称     VARCHAR(100),
    本部门主管审批   SMALLINT,
    本部门审批岗位   VARCHAR(20),
    报销部门类别代号 VARCHAR(20),
    报销类别         VARCHAR(50)
);
CREATE INDEX ix_报销审批路径设置_类别 ON 报销审批路径设置 (报销部门类别代号, 报销类别);

CREATE TABLE 报销审批路径 (
    ID           @ID@,
    报销审批ID   BIGINT NOT NULL,
    审批环节序号 VARCHAR(10),
    部门代号     VARCHAR(20),
    岗位代号     VARCHAR(20)
);
CREATE INDEX ix_报销审批路径_路径 ON 报销审批路径 (报销审批ID, 审批环节序号);

-- The head post of a department and the period a post exists.
ALTER TABLE 岗位信息new ADD COLUMN 部门主管 SMALLINT DEFAULT 0;
ALTER TABLE 岗位信息new ADD COLUMN 起始日期 @DATE@;
ALTER TABLE 岗位信息new ADD COLUMN 终止日期 @DATE@;
ALTER TABLE 岗位信息new ADD COLUMN 终止原因 VARCHAR(100);
