# Writes the example documents of vlt-dump, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import struct
def cint(v):
    b=b''
    while v>0: b+=bytes([v&0xff]); v>>=8
    return bytes([len(b)])+b
def var(v):
    if v is None: return b'\x00'
    if isinstance(v,bool): return cint(1)+(b'\x02' if v else b'\x03')
    if isinstance(v,int): return cint(5)+b'\x01'+struct.pack('<i',v)
    if isinstance(v,tuple) and v[0]=='i64': return cint(9)+b'\x06'+struct.pack('<q',v[1])
    if isinstance(v,float): return cint(9)+b'\x04'+struct.pack('<d',v)
    if isinstance(v,str):
        s=v.encode()+b'\0'; return cint(len(s)+1)+b'\x05'+s
    if isinstance(v,bytes): return cint(len(v)+1)+b'\x08'+v
    if isinstance(v,list):
        body=cint(len(v))+b''.join(var(x) for x in v); return cint(len(body)+1)+b'\x07'+body
def node(t, props=(), buf=None, notation=None, children=()):
    b=t.encode()+b'\0'+struct.pack('<h',len(props))
    for k,v in props: b+=k.encode()+b'\0'+var(v)
    if buf is None: b+=struct.pack('<h',0)
    else: b+=struct.pack('<hi',1,len(buf))+b''.join(buf)
    if notation is None: b+=struct.pack('<h',0)
    else: b+=struct.pack('<hq',1,len(notation))+notation
    b+=struct.pack('<h',len(children))+b''.join(children)
    return b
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
