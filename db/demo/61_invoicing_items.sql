-- Export-file numbering of the VAT interface (a number of one to three
-- digits per office) and the items' default taxable accounts.
UPDATE 设置管理处 SET 编号字 = '888', 起始编号 = 1 WHERE GYD_DH = '01';
UPDATE 设置管理处 SET 编号字 = '889', 起始编号 = 1 WHERE GYD_DH = '02';
UPDATE 设置管理处 SET 编号字 = '890', 起始编号 = 1 WHERE GYD_DH = '03';
UPDATE SETUPSFXM SET 应税科目 = '222101', 显示名称 = '停车服务' WHERE DH IN ('0301', '0302', '0303');
INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号, 末级) VALUES ('22210101', '销项税额（停车）', '222101', 1);
INSERT INTO 财务科目 (科目代号, 科目名称, 上级科目代号, 末级) VALUES ('6002', '物业服务收入', NULL, 1);
