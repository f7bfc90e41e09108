# Writes the example documents of vlt-dump, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import os, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'common'))
from vltfile import node, term
vals=[97.0,93.0,90.0,87.0,83.0,80.0,77.0,73.0,70.0,67.0,63.0,60.0,0.0]
names=["A+","A","A-","B+","B","B-","C+","C","C-","D+","D","D-","F"]
grading=node("GradeDistribution",[("gradeValues",vals),("gradeNames",names),("gradingSystem","UnitedStates")])
new=b'Q3s1'+node("DocumentData",children=[node("document"),node("ResourceManager"),node("GradeReport"),grading])
open('new-document.vlt','wb').write(new)
id1="0123456789abcdef0123456789abcdef"; id2="fedcba9876543210fedcba9876543210"
glyph=lambda c: node("glyph",[("character",('i64',c)),("bold",True)])
term=node("glyph")
text=node("vl2textBox",[("studentCanEdit",False)],buf=[glyph(72),glyph(105),term])
image=node("vl2image",[("resourceHash",id1),("scaleFactor",0.5)])
answer=node("MultipleChoiceAnswer",[("isCorrect",True)],buf=[glyph(73),term])
mc=node("MultipleChoice",[("pointsAllowed",2.0),("columnsPerLine",1)],buf=[glyph(63),term],children=[node("MultipleChoiceAnswers",children=[answer])])
score=node("vl2notation",[("marginIcons",["a"])],notation=b'VSt2'+bytes(range(20)))
flow=node("document",[("zoom",1.5)],buf=[text,image,mc,score,node("lineBreak"),node("pageBreak")],children=[node("page",[("pageWidth",21.0),("pageWHUnit",1)])])
r1=node("ImageResource",[("id",id1),("memoryBlock",b'\x89PNG....'),("memorySize",('i64',8))])
r2=node("ImageResource",[("id",id2),("comment","unused"),("memoryBlock",b'GIF89a'),("memorySize",('i64',6))])
report=node("GradeReport")
root=lambda res: b'Q3s1'+node("DocumentData",[("instanceIDCourse","c1"),("instanceIDUnique","u4"),("exported",False)],children=[flow,node("ResourceManager",children=res),report,grading])
open('every-kind.vlt','wb').write(root([r1,r2]))
open('every-kind-resaved.vlt','wb').write(root([r1]))
full=root([r1,r2])
cut=full.index(b'instanceIDCourse\0')+len(b'instanceIDCourse\0')+3
open('truncated.vlt','wb').write(full[:cut])
open('not-a-document.vlt','wb').write(b'VSt2'+b'\0'*16)
open('plain-text.vlt','wb').write(b'Hello, this is no document.\n')
# Line breaks of eight properties each, 4,094 properties of names of their own: with the
# root's, the document's and the line break's, one name more than a file may hold (4,096).
manyNames=b'Q3s1'+node("DocumentData",children=[node("document",buf=[node("lineBreak",[("n%d"%i,True) for i in range(e,min(e+8,4094))]) for e in range(0,4094,8)])])
open('many-names.vlt','wb').write(manyNames)
