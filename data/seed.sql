-- Rows the delivered database holds. The administrator's password is set by `init` from the setting
-- [Login] DefaultPassword; it is stored as an Argon2id string, never as typed.
INSERT INTO I_SysUser (Name, Pass, Pur) VALUES ('系统管理员', '',
    'P1=1' || char(13) || char(10) || 'P2=1' || char(13) || char(10) || 'P3=1' || char(13) || char(10) || 'P4=1' || char(13) || char(10) || 'P5=1' || char(13) || char(10) || 'P6=1' || char(13) || char(10) || 'P7=1' || char(13) || char(10) || 'P8=1' || char(13) || char(10) || 'P9=1' || char(13) || char(10) || 'P10=1' || char(13) || char(10) || 'P11=1' || char(13) || char(10) || 'P12=1' || char(13) || char(10) || 'P13=1' || char(13) || char(10) || 'P14=1' || char(13) || char(10) || 'P15=1' || char(13) || char(10) || 'P16=1');

-- Layout of the letter grid: captions, widths and visibility by position.
INSERT INTO S_ColConfig ("Index", ColName, ColWidth, IsShow) VALUES
    (0, '介绍信编号', 70, 1),
    (1, '工程名称', 200, 1),
    (2, '建设单位', 180, 1),
    (3, '兹介绍人', 60, 1),
    (4, '人数', 40, 1),
    (5, '联系方式', 80, 1),
    (6, '状态', 50, 1),
    (7, '业务主办人', 70, 1),
    (8, '业务主办人电话', 90, 1),
    (9, '开具日期', 65, 1),
    (10, '作废日期', 65, 1),
    (11, '审批人', 60, 1),
    (12, '申请单位', 100, 1),
    (13, '工程类型', 60, 1),
    (14, '项目经理', 60, 1),
    (15, '技术负责人', 65, 1),
    (16, '施工员', 60, 1),
    (17, '质检员', 60, 1),
    (18, '安全员', 60, 1),
    (19, '招标公告', 70, 1),
    (20, '招标代理', 100, 1),
    (21, '报名地址', 100, 1),
    (22, '报名费用', 70, 1),
    (23, '其它费用', 70, 1),
    (24, '金额合计', 70, 1),
    (25, '是否中标', 60, 1),
    (26, '中标造价(元)', 78, 1),
    (27, '备注', 150, 1),
    (28, '作废', 30, 0);

-- The delivered report templates, below the program folder's Report folder.
INSERT INTO R_Report (ID, ReportName, ReportPath) VALUES
    (1, '介绍信', 'Report/介绍信.fr3'),
    (2, '介绍信登记表', 'Report/介绍信登记表.fr3'),
    (3, '业务主办人统计表', 'Report/业务主办人统计表.fr3'),
    (4, '中标统计表', 'Report/中标统计表.fr3');
INSERT INTO W_Report (ID, ReportName, ReportPath) VALUES
    (1, '法人委托书', 'Report/法人委托书.fr3');
