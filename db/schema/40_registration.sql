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
