object Form1: TForm1
  Left = 288
  Top = 132
  Width = 1280
  Height = 790
  HorzScrollBar.Visible = False
  VertScrollBar.Visible = False
  BorderIcons = [biSystemMenu, biMinimize]
  Caption = 'Tarvo U'
  Color = clBtnFace
  Constraints.MaxHeight = 790
  Constraints.MaxWidth = 1280
  Constraints.MinHeight = 790
  Constraints.MinWidth = 1280
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Icon.Resource = 'MAINICON'
  OldCreateOrder = False
  Position = poDesktopCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 1280
    Height = 70
    Picture.Resource = 'BANNER'
  end
  object Image2: TImage
    Left = 0
    Top = 70
    Width = 1280
    Height = 720
  end
end
