-- Demo master data: vehicle types, charge items, garages and a tariff.

-- Vehicle types of both categories; 限停 lists the types a space of the type takes.
INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, CZY_ID, Sc) VALUES ('小型汽车', '机动车', '小型汽车,', '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, CZY_ID, Sc) VALUES ('大型汽车', '机动车', '大型汽车,小型汽车,', '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, CZY_ID, Sc) VALUES ('摩托车', '机动车', '摩托车,', '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, CZY_ID, Sc) VALUES ('自行车', '非机动车', NULL, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车型 (车型, 种类, 限停, updatedate, interacted, CZY_ID, Sc) VALUES ('电动自行车', '非机动车', '电动自行车,自行车,', '2025-01-02 09:00:00', 0, '1002', 0);

-- The suite's charge items: the parking ones, one that has ended, one of another category.
INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES ('0301', '月租停车费', '6001', '停车收费', NULL);
INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES ('0302', '产权车位管理费', '6001', '停车收费', NULL);
INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES ('0303', '临时停车费', '6001', '停车收费', NULL);
INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES ('0309', '旧月租停车费', '6001', '停车收费', '2023-12-31');
INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别, 终止日期) VALUES ('0101', '物业管理费', '6002', '物业收费', NULL);

-- Garages: office 01 has codes 1, 2 and 10 (listed 1, 10, 2 by text and 1, 2, 10 by length).
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (1, '01', '1', '地下一层车库', '1号楼至6号楼地下', 120, 'B1-', '0301', 300, 0, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (2, '01', '2', '地面停车场', NULL, 80, 'D-', '0301', 200, 1, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (3, '01', '10', '东区车库', '东门旁', 40, 'E-', '0302', 0, 0, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (4, '02', '1', '商务中心地下车库', NULL, 150, 'S-', '0301', 500, 1, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (5, '03', '1', '翠湖苑地下车库', '地下一层', 150, 'C-', '0301', 260, 0, '2025-01-02 09:00:00', 0, '1002', 0);
INSERT INTO 车库名 (ID, 管理处, 车库编号, 车库名, 说明, 容量, 车位编号字, 收费项目, 无固定车位收费标准, 主管审批, updatedate, interacted, CZY_ID, Sc) VALUES (6, '03', '2', '翠湖苑非机动车棚', '自行车、电动车', 60, 'F-', NULL, 0, 0, '2025-01-02 09:00:00', 0, '1002', 0);

-- Temporary parking in the ground-level car park of 滨江花园: 15 free minutes,
-- 5 yuan the first hour, 3 yuan each further hour, at most 50 yuan a day.
INSERT INTO 车库临停计费标准 (车库ID, 免费时间, 零点计费, 上限额, 计零点时间, 时段计费标准, 收费项目) VALUES (2, 15, 1, 50, 30, '60|5|首小时{}60|3|之后每小时', '0303');
