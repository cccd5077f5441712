-- Parking spaces, their ownership periods and ownership categories.

CREATE TABLE 车位产权类别 (
    ID   @ID@,
    类别 VARCHAR(50) NOT NULL,
    颜色 INTEGER,
    显示 INTEGER DEFAULT 0
);
-- Spaces name their category, so a name stands for one category only.
CREATE UNIQUE INDEX ux_车位产权类别_类别 ON 车位产权类别 (类别);

CREATE TABLE 车位说明表 (
    ID         @ID@,
    管理处     VARCHAR(20) NOT NULL,
    车库编号   VARCHAR(20) NOT NULL,
    车位编号   VARCHAR(20) NOT NULL,
    车位名称   VARCHAR(100),
    车型       VARCHAR(50),
    位置说明   VARCHAR(200),
    产权类别   VARCHAR(50),
    自用       SMALLINT DEFAULT 0,
    收费项目   VARCHAR(20),
    收费标准   @MONEY@ DEFAULT 0,
    费用       @MONEY@,
    产权人     VARCHAR(100),
    产权人ID   BIGINT,
    ZH_ID      VARCHAR(30),
    车牌号     VARCHAR(50),
    购买时间   @DATE@,
    计费日期   @DATE@,
    联系电话   VARCHAR(50),
    DJ_ID      BIGINT,
    updatedate @DATETIME@,
    interacted INTEGER DEFAULT 0,
    CZY_ID     VARCHAR(20),
    Sc         INTEGER DEFAULT 0
);
CREATE INDEX ix_车位说明表_车库 ON 车位说明表 (管理处, 车库编号, 车位编号);
CREATE INDEX ix_车位说明表_车型 ON 车位说明表 (车型);
CREATE INDEX ix_车位说明表_产权类别 ON 车位说明表 (产权类别);
CREATE INDEX ix_车位说明表_产权人ID ON 车位说明表 (产权人ID);
-- A space number is taken once among a garage's live spaces, whichever workstation adds it.
CREATE UNIQUE INDEX ux_车位说明表_编号 ON 车位说明表 (管理处, 车库编号, 车位编号) WHERE Sc = 0;

CREATE TABLE 车位产权 (
    ID       @ID@,
    车位ID   BIGINT NOT NULL,
    产权类别 VARCHAR(50),
    自用     SMALLINT DEFAULT 0,
    收费项目 VARCHAR(20),
    费用     @MONEY@,
    产权人   VARCHAR(100),
    ZH_ID    VARCHAR(30),
    车牌号   VARCHAR(50),
    购买时间 @DATE@,
    计费日期 @DATE@,
    结账日期 @DATE@,
    联系电话 VARCHAR(50),
    Sc       INTEGER DEFAULT 0
);
CREATE INDEX ix_车位产权_车位 ON 车位产权 (车位ID);

-- Periodic parking registrations (kept by the registration windows).
CREATE TABLE 车位申请登记表 (
    登记ID     @ID@,
    管理处     VARCHAR(20),
    车库编号   VARCHAR(20),
    车位编号   VARCHAR(20),
    车型       VARCHAR(50),
    停车证编号 VARCHAR(50),
    牌照号     VARCHAR(50),
    车主姓名   VARCHAR(100),
    联系人     VARCHAR(100),
    联系电话   VARCHAR(50),
    身份证     VARCHAR(50),
    地址       VARCHAR(200),
    备注       VARCHAR(500),
    登记日期   @DATE@,
    注销日期   @DATE@,
    结账日期   @DATE@,
    用户类型   VARCHAR(50),
    ZH_ID      VARCHAR(30),
    ZL_ID      VARCHAR(30),
    客户编号   VARCHAR(50),
    收费ID     BIGINT,
    updatedate @DATETIME@,
    interacted INTEGER DEFAULT 0,
    CZY_ID     VARCHAR(20),
    Sc         INTEGER DEFAULT 0
);
CREATE INDEX ix_车位申请登记表_车库 ON 车位申请登记表 (管理处, 车库编号);

-- The receivables ledger: one row per month, charge item and payer.
CREATE TABLE WYZJ (
    ZJ_ID          @ID@,
    DJ_ID          BIGINT,
    CW_ID          BIGINT,
    客户编号       VARCHAR(50),
    ZL_ID          VARCHAR(30),
    ZH_ID          VARCHAR(30),
    ZJ_LX          VARCHAR(20),
    ZJ_CNY         VARCHAR(6),
    ZJ_JE          @MONEY@,
    ZJ_DX          VARCHAR(200),
    ZJ_SKRQ        @DATE@,
    ZJ_Jzrq        @DATE@,
    ZJ_Tzrq        @DATE@,
    ZJ_Tkrq        @DATE@,
    ZJ_Bdrq        @DATE@,
    FWXZ_DH        VARCHAR(20),
    备注           VARCHAR(500),
    收款方式       VARCHAR(50),
    收款人         VARCHAR(50),
    收入           @MONEY@,
    发票号码       VARCHAR(50),
    票据入库单编号 VARCHAR(50),
    退款凭证编号   VARCHAR(50),
    交易订单号     VARCHAR(100),
    商户订单号     VARCHAR(100),
    updatedate     @DATETIME@,
    CZY_ID         VARCHAR(20)
);
CREATE INDEX ix_WYZJ_CW ON WYZJ (CW_ID, ZJ_LX, ZJ_CNY);
CREATE INDEX ix_WYZJ_DJ ON WYZJ (DJ_ID, ZJ_LX, ZJ_CNY);

-- The estate (written by other modules of the suite).
CREATE TABLE 楼表 (
    L_ID   @ID@,
    管理处 VARCHAR(20),
    地址1  VARCHAR(50), 字1 VARCHAR(10),
    地址2  VARCHAR(50), 字2 VARCHAR(10),
    地址3  VARCHAR(50), 字3 VARCHAR(10),
    地址4  VARCHAR(50), 字4 VARCHAR(10)
);
CREATE INDEX ix_楼表_管理处 ON 楼表 (管理处);

CREATE TABLE 室表 (
    S_ID @ID@,
    L_ID BIGINT,
    室   VARCHAR(20)
);
CREATE INDEX ix_室表_楼 ON 室表 (L_ID);

CREATE TABLE 业主表 (
    ZH_ID    VARCHAR(30) PRIMARY KEY,
    S_ID     BIGINT,
    姓名     VARCHAR(100),
    说明     VARCHAR(50),
    进户日期 @DATE@,
    联系电话 VARCHAR(50)
);
CREATE INDEX ix_业主表_室 ON 业主表 (S_ID);
