-- The temporary-parking tariff of a garage: one row per garage.

CREATE TABLE 车库临停计费标准 (
    ID           @ID@,
    车库ID       BIGINT NOT NULL,
    免费时间     NUMERIC(19,4) DEFAULT 0,
    零点计费     SMALLINT DEFAULT 0,
    上限额       NUMERIC(19,4) DEFAULT 0,
    计零点时间   NUMERIC(19,4) DEFAULT 0,
    时段计费标准 TEXT,
    收费项目     VARCHAR(20)
);
CREATE UNIQUE INDEX ux_车库临停计费标准_车库 ON 车库临停计费标准 (车库ID);
