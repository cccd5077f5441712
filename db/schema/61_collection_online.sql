-- Collection online: the barrier systems and the garages' barrier interfaces
-- (kept by 接口设置), and the scan-to-pay transactions.

-- Barrier systems; 说明 is the TCP port of the system's relay as text (empty:
-- no relay), 接口 the name of the interface system. Garages name their system
-- by 名称, so a name is given once.
CREATE TABLE 停车场系统名称 (
    ID   @ID@,
    名称 VARCHAR(100) NOT NULL,
    说明 VARCHAR(20),
    接口 VARCHAR(100)
);
CREATE UNIQUE INDEX ux_停车场系统名称_名称 ON 停车场系统名称 (名称);

-- A garage's barrier database as its relay must reach it; one row per garage.
-- 口令 is stored as the relay needs it and never shown or logged.
CREATE TABLE 车库接口设置 (
    ID     @ID@,
    车库ID BIGINT NOT NULL,
    系统   VARCHAR(100),
    服务器 VARCHAR(200),
    数据库 VARCHAR(100),
    用户名 VARCHAR(100),
    口令   VARCHAR(200)
);
CREATE UNIQUE INDEX ux_车库接口设置_车库 ON 车库接口设置 (车库ID);
CREATE INDEX ix_车库接口设置_系统 ON 车库接口设置 (系统);

-- Payments taken by scan-to-pay (the service's transaction and merchant order
-- numbers; 日期 is the service's transaction time as it sent it).
CREATE TABLE 微信交易记录 (
    ID         @ID@,
    交易单号   VARCHAR(100),
    管理处代号 VARCHAR(20),
    应收金额   @MONEY@,
    实收金额   @MONEY@,
    微信号     VARCHAR(100),
    类型       VARCHAR(20),
    日期       VARCHAR(30),
    DJ_ID      BIGINT,
    商户订单号 VARCHAR(100),
    渠道       VARCHAR(20),
    收费方式   VARCHAR(20)
);
CREATE INDEX ix_微信交易记录_DJ ON 微信交易记录 (DJ_ID);
-- A payment is recorded once: its transaction number names it, whichever
-- attempt or workstation records it (two at once: the second meets this
-- index). Declared IF NOT EXISTS, so that a database made before it is given
-- it on connecting; one that already holds a number twice keeps working
-- without it, and is told which numbers to put right.
CREATE UNIQUE INDEX IF NOT EXISTS ux_微信交易记录_交易单号 ON 微信交易记录 (交易单号) WHERE 交易单号 IS NOT NULL AND 交易单号 <> '';
-- Its merchant order number names it as well: one payment typed as found at
-- two workstations, its transaction number mistyped at one, is recorded once
-- (kept as the index above is, for a database that holds one twice).
CREATE UNIQUE INDEX IF NOT EXISTS ux_微信交易记录_商户订单号 ON 微信交易记录 (商户订单号) WHERE 商户订单号 IS NOT NULL AND 商户订单号 <> '';
