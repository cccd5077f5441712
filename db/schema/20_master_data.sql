-- Vehicle types, garages and the suite's charge items.

CREATE TABLE 车型 (
    ID         @ID@,
    车型       VARCHAR(50) NOT NULL,
    种类       VARCHAR(20),
    限停       VARCHAR(4000),
    updatedate @DATETIME@,
    interacted INTEGER DEFAULT 0,
    CZY_ID     VARCHAR(20),
    Sc         INTEGER DEFAULT 0
);
CREATE INDEX ix_车型_种类 ON 车型 (种类);

CREATE TABLE 车库名 (
    ID                 @ID@,
    管理处             VARCHAR(20) NOT NULL,
    车库编号           VARCHAR(20) NOT NULL,
    车库名             VARCHAR(100) NOT NULL,
    说明               VARCHAR(200),
    容量               SMALLINT,
    车位编号字         VARCHAR(20),
    收费项目           VARCHAR(20),
    无固定车位收费标准 @MONEY@ DEFAULT 0,
    主管审批           SMALLINT DEFAULT 0,
    updatedate         @DATETIME@,
    interacted         INTEGER DEFAULT 0,
    CZY_ID             VARCHAR(20),
    Sc                 INTEGER DEFAULT 0
);
CREATE INDEX ix_车库名_管理处 ON 车库名 (管理处, Sc);

-- The suite's fee items (written by other modules).
CREATE TABLE SETUPSFXM (
    DH       VARCHAR(20) PRIMARY KEY,
    XM       VARCHAR(100),
    对应科目 VARCHAR(50),
    收费类别 VARCHAR(50),
    终止日期 @DATE@
);

-- A garage code is unique among an office's live garages, whichever workstation adds it.
CREATE UNIQUE INDEX ux_车库名_编号 ON 车库名 (管理处, 车库编号) WHERE Sc = 0;

-- Spaces and registrations hold a vehicle type by its name: a name belongs to
-- one live type, whichever workstation adds or renames it.
CREATE UNIQUE INDEX ux_车型_车型 ON 车型 (车型) WHERE Sc = 0;
