-- Periodic registrations: their charge items. (The registration table itself
-- sits with the spaces, which link to it.)

-- One row per item and period of an amount; the row with an empty 终止日期 is
-- the item's current standard.
CREATE TABLE 车位收费项目表 (
    ID       @ID@,
    登记ID   BIGINT NOT NULL,
    项目代号 VARCHAR(20) NOT NULL,
    实收金额 @MONEY@,
    开始日期 @DATE@,
    终止日期 @DATE@
);
CREATE INDEX ix_车位收费项目表_登记 ON 车位收费项目表 (登记ID, 项目代号);
-- A registration has at most one current row of an item, whichever
-- workstation adds it.
CREATE UNIQUE INDEX ux_车位收费项目表_当前 ON 车位收费项目表 (登记ID, 项目代号) WHERE 终止日期 IS NULL;

-- The suite's customers (kept by other modules); the customer picker of the
-- registration window reads them.
CREATE TABLE 客户信息 (
    客户编号 VARCHAR(50) PRIMARY KEY,
    客户名称 VARCHAR(200),
    联系人   VARCHAR(100),
    联系电话 VARCHAR(50),
    地址     VARCHAR(200)
);
CREATE INDEX ix_客户信息_名称 ON 客户信息 (客户名称);

-- Further vehicles of a registration (grouped vehicles); Null 取消日期 while
-- the vehicle belongs to the group.
CREATE TABLE 车辆分组信息 (
    ID       @ID@,
    登记ID   BIGINT NOT NULL,
    牌照     VARCHAR(50),
    上传     SMALLINT DEFAULT 0,
    取消日期 @DATE@
);
CREATE INDEX ix_车辆分组信息_登记 ON 车辆分组信息 (登记ID);
