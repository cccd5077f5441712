-- Invoicing items: the charge items' display names and default taxable
-- accounts, one tax setting per office and item, one export-number prefix
-- per office.
ALTER TABLE SETUPSFXM ADD COLUMN 显示名称 VARCHAR(100);
ALTER TABLE SETUPSFXM ADD COLUMN 应税科目 VARCHAR(50);
CREATE UNIQUE INDEX ux_税控盘收费项目设置_项目 ON 税控盘收费项目设置 (管理处, DH);
CREATE UNIQUE INDEX ux_设置管理处_编号字 ON 设置管理处 (编号字) WHERE 编号字 IS NOT NULL;
