-- The outside tax-control invoicing program and how this program drives it
-- (kept per department by the suite; read by the tax-control dialogs).

-- One row per tax-control machine and program of a department. 软件名称 is
-- the program file (full path), 启动后名称 the exact title of its main window.
CREATE TABLE 票据税控机 (
    ID         @ID@,
    税控机编号 VARCHAR(50),
    启用日期   @DATE@,
    终止日期   @DATE@,
    使用单位   VARCHAR(20) NOT NULL,
    税控码     VARCHAR(100),
    税务登记号 VARCHAR(50),
    开户银行   VARCHAR(200),
    银行帐号   VARCHAR(100),
    软件名称   VARCHAR(500),
    启动后名称 VARCHAR(200)
);
CREATE INDEX ix_票据税控机_使用单位 ON 票据税控机 (使用单位);

-- Operators of the program: our staff number and the log-in to type.
CREATE TABLE SKOperator (
    ID          @ID@,
    SK_ID       BIGINT NOT NULL,
    OperatorNum VARCHAR(50) NOT NULL,
    UserNum     VARCHAR(100) NOT NULL,
    Password    VARCHAR(100)
);
CREATE INDEX ix_SKOperator ON SKOperator (SK_ID, OperatorNum);

-- Print steps (SKStep) and refund steps (SKTPStep), run in Operate_step
-- order; Stage "登录阶段" marks the steps of the program's log-in.
CREATE TABLE SKStep (
    ID           @ID@,
    SK_ID        BIGINT NOT NULL,
    Stage        VARCHAR(50),
    Operate_step INTEGER NOT NULL,
    Operate_type VARCHAR(50) NOT NULL,
    X            VARCHAR(50),
    Y            VARCHAR(50),
    KeyString    VARCHAR(200),
    Remark       VARCHAR(100),
    Operate_Help VARCHAR(500)
);
CREATE INDEX ix_SKStep ON SKStep (SK_ID, Operate_step);

CREATE TABLE SKTPStep (
    ID           @ID@,
    SK_ID        BIGINT NOT NULL,
    Stage        VARCHAR(50),
    Operate_step INTEGER NOT NULL,
    Operate_type VARCHAR(50) NOT NULL,
    X            VARCHAR(50),
    Y            VARCHAR(50),
    KeyString    VARCHAR(200),
    Remark       VARCHAR(100),
    Operate_Help VARCHAR(500)
);
CREATE INDEX ix_SKTPStep ON SKTPStep (SK_ID, Operate_step);

-- The fee items as the program knows them: our charge item code, the item's
-- number in the program and its 1-based position in the program's list.
CREATE TABLE SKSfxm (
    ID       @ID@,
    税控ID   BIGINT NOT NULL,
    项目编号 VARCHAR(20),
    项目名称 VARCHAR(100),
    XM_Num   VARCHAR(50) NOT NULL,
    XM_Name  VARCHAR(100) NOT NULL,
    XM_Xu    SMALLINT NOT NULL
);
CREATE INDEX ix_SKSfxm ON SKSfxm (税控ID);
