-- Discount requests: the request, its attachments, its own copy of the
-- approval path and one approval ticket per step reached. All four are linked
-- by the request number 编号. A request's state is not stored: it follows
-- from which of its time columns are filled (void, draft, under approval,
-- approved and not applied, rejected, applied).

CREATE TABLE 停车费优惠签报记录 (
    ID           @ID@,
    编号         VARCHAR(40) NOT NULL,
    流水号       INTEGER NOT NULL,
    日期         @DATE@,
    DJ_ID        BIGINT,
    车库         VARCHAR(130),
    车位         VARCHAR(50),
    车牌号       VARCHAR(50),
    登记人       VARCHAR(100),
    地址         VARCHAR(200),
    事由         VARCHAR(2000),
    收费项目     VARCHAR(20),
    收费标准     @MONEY@,
    当前收费标准 @MONEY@,
    实收金额     @MONEY@,
    调整幅度     NUMERIC(9,2),
    管理处       VARCHAR(20),
    签报人       VARCHAR(50),
    调整时间     @DATE@,
    CZYDH        VARCHAR(20),
    UpdateDate   @DATETIME@,
    提交时间     @DATE@,
    审批时间     @DATETIME@,
    审批通过     SMALLINT,
    数据处理时间 @DATE@,
    数据处理人   VARCHAR(20),
    作废日期     @DATETIME@,
    作废人       VARCHAR(50)
);
-- Two workstations saving at once cannot take one number.
CREATE UNIQUE INDEX ux_停车费优惠签报记录_编号 ON 停车费优惠签报记录 (编号);
CREATE INDEX ix_停车费优惠签报记录_管理处 ON 停车费优惠签报记录 (管理处);
CREATE INDEX ix_停车费优惠签报记录_流水号 ON 停车费优惠签报记录 (流水号);

CREATE TABLE 停车费优惠签报记录附件 (
    ID       @ID@,
    编号     VARCHAR(40) NOT NULL,
    附件名称 VARCHAR(255),
    附件     @BLOB@
);
CREATE INDEX ix_停车费优惠签报记录附件_编号 ON 停车费优惠签报记录附件 (编号);

-- Written once when a request is submitted.
CREATE TABLE 停车费优惠签报审批路径 (
    ID   @ID@,
    编号 VARCHAR(40) NOT NULL,
    序   SMALLINT NOT NULL,
    部门 VARCHAR(20),
    岗位 VARCHAR(20)
);
CREATE INDEX ix_停车费优惠签报审批路径_编号 ON 停车费优惠签报审批路径 (编号, 序);

-- A ticket is pending while its 审批时间 is empty.
CREATE TABLE 停车费优惠签报审批单 (
    ID       @ID@,
    编号     VARCHAR(40) NOT NULL,
    部门     VARCHAR(20),
    岗位     VARCHAR(20),
    序       SMALLINT,
    审批意见 VARCHAR(1000),
    审批时间 @DATETIME@,
    审批结果 SMALLINT,
    审批人   VARCHAR(50)
);
CREATE INDEX ix_停车费优惠签报审批单_编号 ON 停车费优惠签报审批单 (编号, 序);
CREATE INDEX ix_停车费优惠签报审批单_岗位 ON 停车费优惠签报审批单 (岗位, 审批时间);

-- The prefix of request numbers ("TY" when the row or its value is missing).
INSERT INTO 系统设置表 (名称, 值) VALUES ('停车费优惠签报字', 'TY');
